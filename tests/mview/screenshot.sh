#!/bin/sh
# Shows the multi-image view on a virtual X screen and saves screenshots: <out.png>, and
# <out>-end.png and <out>-playing.png beside it.
#   screenshot.sh <test_mview binary> <out.png>
set -e
sh "$(dirname "$0")/../support/needscreen.sh" Xvfb || exit $?
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS
MVIEW_SHOT="$2" QT_QPA_PLATFORM=xcb sh "$(dirname "$0")/../support/xscreen.sh" 640x400 "$1" --gtest_filter='XvfbScreen.*'
test -s "$2"
