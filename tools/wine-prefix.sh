#!/bin/sh
# Private Wine prefixes for the Windows tests, never the user's own ~/.wine.
#
#   tools/wine-prefix.sh setup TEMPLATE          create the template prefix (wineboot), if missing
#   tools/wine-prefix.sh run TEMPLATE CMD ARG..   run CMD in a fresh clone of the template
#   tools/wine-prefix.sh exec TEMPLATE EXE ARG..  run the Windows program EXE in a fresh clone
#
# A clone is made of hard links beside the template (0.03 s instead of a 700 MB copy); the
# registry files, which Wine rewrites in place, are copied so that nothing leaks into the
# template. CMD sees WINEPREFIX, WINEDEBUG=-all, WINE (the loader to use) and WINESERVER. After CMD
# the clone's wineserver is stopped and the clone removed. The exit status is CMD's; 125 when no
# clone could be made.
set -u

usage() { echo "usage: $0 setup|run|exec TEMPLATE [COMMAND...]" >&2; exit 125; }
[ $# -ge 2 ] || usage
action=$1 template=$2
shift 2

# /usr/bin/wine is a shell wrapper that now and then fails before the program starts under load;
# the loader itself does not.
if [ -z "${WINE:-}" ]; then
  if [ -x /usr/lib/wine/wine64 ]; then WINE=/usr/lib/wine/wine64; else WINE=$(command -v wine64 || command -v wine); fi
fi
if [ -z "${WINESERVER:-}" ]; then
  if [ -x /usr/lib/wine/wineserver ]; then WINESERVER=/usr/lib/wine/wineserver; else WINESERVER=$(command -v wineserver); fi
fi
[ -n "$WINE" ] && [ -n "$WINESERVER" ] || { echo "$0: wine not found" >&2; exit 125; }
export WINE WINESERVER WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

# The wineserver keeps its socket in a folder of its own, /tmp/wine-XXXXXX, whose name it records
# in the prefix's "wineserver" file; the folder outlives the server.
remove_server_folder() {
  name=$(cat "$1/wineserver" 2>/dev/null) || return 0
  case $name in
    wine-*) for base in "${TMPDIR:-/tmp}" /tmp; do rm -rf "${base:?}/$name"; done ;;
  esac
}

stop_and_remove() {
  WINEPREFIX=$1 "$WINESERVER" -k >/dev/null 2>&1
  WINEPREFIX=$1 "$WINESERVER" -w >/dev/null 2>&1
  remove_server_folder "$1"
  rm -rf "$1"
}

setup() {
  [ -f "$template/system.reg" ] && return 0
  mkdir -p "$(dirname "$template")" || return 125
  (
    flock 9 || exit 125
    [ -f "$template/system.reg" ] && exit 0
    fresh="$template.new"
    rm -rf "$fresh"
    mkdir -p "$fresh"
    # Output to a file, never a pipe: Wine's background processes keep it open for seconds.
    if ! WINEPREFIX=$fresh "$WINE" wineboot -i >"$template.log" 2>&1; then
      cat "$template.log" >&2
      stop_and_remove "$fresh"
      exit 125
    fi
    WINEPREFIX=$fresh "$WINESERVER" -w
    remove_server_folder "$fresh"
    rm -f "$fresh/wineserver"
    rm -rf "$template" && mv "$fresh" "$template"
  ) 9>"$template.lock"
}

case $action in
  setup) setup; exit $? ;;
  run | exec) [ $# -ge 1 ] || usage ;;
  *) usage ;;
esac

setup || exit 125
clone=$(mktemp -d "$template.clone.XXXXXX") || exit 125
if ! { cp -al "$template/." "$clone/" && rm -f "$clone"/*.reg && cp -p "$template"/*.reg "$clone/"; }; then
  rm -rf "$clone"
  exit 125
fi
export WINEPREFIX="$clone"
if [ "$action" = exec ]; then
  # Now and then Wine fails before the program's main: an exit status other than 0 and not a
  # byte of output. Such a run is made once more; a real fault repeats and is reported.
  output=$clone.output
  "$WINE" "$@" >"$output" 2>&1
  status=$?
  if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
    "$WINE" "$@" >"$output" 2>&1
    status=$?
  fi
  cat "$output"
  rm -f "$output"
else
  "$@"
  status=$?
fi
stop_and_remove "$clone"
exit $status
