#!/bin/sh
# Runs a command on a virtual X screen of its own and ends the screen after it, whatever way
# the command ends; the command's exit code is passed on.
#   xscreen.sh <WxH> <command> [args...]
# The server picks a free display itself (-displayfd) and writes its number once it accepts
# clients: that is waited for, a minute at most, and a server that dies or never gets ready
# fails the run with what it said.
size=$1
shift
tmp=$(mktemp -d "${TMPDIR:-/tmp}/xscreen.XXXXXX") || exit 1
xvfb=
cmd=
finish() {
  [ -n "$cmd" ] && kill "$cmd" 2>/dev/null
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    i=0
    while kill -0 "$xvfb" 2>/dev/null; do
      i=$((i + 1))
      [ $i -gt 100 ] && { kill -9 "$xvfb" 2>/dev/null; break; }
      sleep 0.05
    done
  fi
  rm -rf "$tmp"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Two virtual screens at most run at once: screen tests run side by side starve each other's
# server and window manager. A run waits for a free one of two slots, held until it ends.
slots="${TMPDIR:-/tmp}/vl-xscreen"
while :; do
  exec 8>>"$slots-a.lock" && flock -n 8 && break
  exec 8>>"$slots-b.lock" && flock -n 8 && break
  exec 8>&-
  sleep 0.1
done

# The file exists before the server starts, so its number can't be missed.
: >"$tmp/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$tmp/display" >"$tmp/log" 2>&1 &
xvfb=$!
i=0
until grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; do
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "xscreen.sh: Xvfb ended before it was ready:" >&2
    cat "$tmp/log" >&2
    xvfb=
    exit 1
  fi
  i=$((i + 1))
  if [ $i -gt 1200 ]; then
    echo "xscreen.sh: Xvfb not ready after a minute:" >&2
    cat "$tmp/log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY
# Waited for in the background, so a signal to this script ends the screen at once.
"$@" &
cmd=$!
wait "$cmd"
rc=$?
cmd=
exit $rc
