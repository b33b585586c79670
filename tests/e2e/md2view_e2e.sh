#!/usr/bin/env bash
# End-to-end checks of the Windows viewer: md2view.exe under Wine on an X server of its own,
# driven with xdotool the way a user would drive it.
#
#   md2view_e2e.sh SCENARIO WINE_RUN MD2VIEW_EXE WINE_PREFIX
#
# SCENARIO is one of:
#   window     the window titled "OpenGL" has a 640 by 480 client area; Escape ends with 0
#   alt-f4     Alt+F4 closes the window; the program ends with 0
#   resize     a new window size reaches the projection (Wine's OpenGL trace shows glViewport
#              for the new client size after the context was made current); Escape ends with 0
#   no-glx     on an X server without GLX the box "ERROR" owned by the window says
#              "ChoosePixelFormat Failed."; once it is closed the program ends with 1
#
# Each run starts its own Xvfb (-displayfd picks a free display, so parallel runs never collide)
# and stops it, and the viewer if still running, by process id. Every wait polls against a
# deadline; the first start in a fresh Wine prefix may take a minute or more, hence the long
# first deadline. Prints "1 passed, 0 failed" or the reason and exits non-zero.
#
# WINE_PREFIX is a prefix for windowed runs only, made by WINE_RUN on first use. Wine's desktop
# takes its display from the first program of a wineserver session that needs one: a test
# without a display that started the session would leave every later window without a driver,
# and a desktop left from an earlier run would sit on a display that is gone. So each run here
# starts with no wineserver for the prefix and stops the one it started.
set -uo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 SCENARIO WINE_RUN MD2VIEW_EXE WINE_PREFIX" >&2
    exit 2
fi
scenario=$1
wine_run=$2
exe=$3
export MD2VIEW_WINEPREFIX=$4

startup_seconds=200  # the first window, which may include making the Wine prefix
step_seconds=30      # every later wait

work=$(mktemp -d)
xvfb_pid=
viewer_pid=

stop_wineserver() {
    if [ -f "$MD2VIEW_WINEPREFIX/system.reg" ]; then
        WINEPREFIX=$MD2VIEW_WINEPREFIX wineserver -k >/dev/null 2>&1
        WINEPREFIX=$MD2VIEW_WINEPREFIX wineserver -w >/dev/null 2>&1
    fi
}

cleanup() {
    if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill "$viewer_pid" 2>/dev/null
        wait "$viewer_pid" 2>/dev/null
    fi
    stop_wineserver
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($scenario): $*" >&2
    if [ -s "$work/wine.log" ]; then
        echo "--- last lines of the Wine log:" >&2
        tail -n 20 "$work/wine.log" >&2
    fi
    echo "0 passed, 1 failed"
    exit 1
}

# Starts Xvfb with the given extra arguments and exports DISPLAY once the server is ready.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "$@" \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local deadline=$((SECONDS + step_seconds))
    while [ ! -s "$work/display" ]; do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        [ $SECONDS -lt $deadline ] || fail "Xvfb gave no display number"
        sleep 0.1
    done
    export DISPLAY=:$(head -n 1 "$work/display")
}

# Starts the viewer from its own folder, with WINEDEBUG as given, its Wine log filtered through
# the extended regular expression given (the OpenGL trace of every frame is long).
start_viewer() {
    local debug=$1 keep=$2
    (
        cd "$(dirname "$exe")" || exit 99
        export WINEDEBUG=$debug
        exec "$wine_run" "./$(basename "$exe")"
    ) 2> >(grep --line-buffered -E "$keep" >"$work/wine.log" 2>/dev/null) >/dev/null &
    viewer_pid=$!
}

# Sets found_window to the id of the one window whose name matches the pattern, once it exists.
# (The helpers set variables rather than print: fail must end the script, not a subshell.)
wait_for_window() {
    local pattern=$1 seconds=$2 ids
    local deadline=$((SECONDS + seconds))
    while :; do
        ids=$(xdotool search --name "$pattern" 2>/dev/null)
        if [ -n "$ids" ]; then
            [ "$(wc -l <<<"$ids")" -eq 1 ] || fail "more than one window named $pattern"
            found_window=$ids
            return
        fi
        kill -0 "$viewer_pid" 2>/dev/null ||
            fail "the viewer ended before a window $pattern appeared"
        [ $SECONDS -lt $deadline ] || fail "no window named $pattern within ${seconds}s"
        sleep 0.2
    done
}

# Gives the window the keyboard focus, as a click would, so that keys typed through XTEST reach
# it: without a window manager the focus otherwise follows the pointer.
focus_window() {
    local id=$1
    local deadline=$((SECONDS + step_seconds))
    while :; do
        xdotool windowfocus "$id" 2>/dev/null
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && return
        [ $SECONDS -lt $deadline ] || fail "window $id never got the focus"
        sleep 0.1
    done
}

# Waits until the Wine log has a line matching the extended regular expression.
wait_for_log() {
    local pattern=$1
    local deadline=$((SECONDS + step_seconds))
    until grep -qE "$pattern" "$work/wine.log" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the Wine log never showed /$pattern/"
        sleep 0.1
    done
}

window_size() {
    xwininfo -id "$1" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}'
}

# Waits for the viewer to end and checks its exit status.
expect_status() {
    local expected=$1 status
    local deadline=$((SECONDS + step_seconds))
    while kill -0 "$viewer_pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the viewer did not end within ${step_seconds}s"
        sleep 0.1
    done
    wait "$viewer_pid"
    status=$?
    viewer_pid=
    [ "$status" = "$expected" ] || fail "exit status $status, expected $expected"
}

scenario_window() {
    start_xvfb
    start_viewer -all '.'
    wait_for_window '^OpenGL$' $startup_seconds
    local id=$found_window size
    size=$(window_size "$id")
    [ "$size" = 640x480 ] || fail "client area $size, expected 640x480"
    focus_window "$id"
    xdotool key Escape
    expect_status 0
}

scenario_alt_f4() {
    start_xvfb
    start_viewer -all '.'
    wait_for_window '^OpenGL$' $startup_seconds
    focus_window "$found_window"
    xdotool key alt+F4
    expect_status 0
}

scenario_resize() {
    start_xvfb
    start_viewer -all,+opengl \
        'glViewport|wglMakeCurrent|glMatrixMode|glLoadIdentity|glMultMatrixd'
    wait_for_window '^OpenGL$' $startup_seconds
    local id=$found_window
    # The first projection follows the context; only then does a size change have to reach it.
    wait_for_log 'wglMakeCurrent hDc [0-9A-Fa-f]+, newContext [0-9A-Fa-f]*[1-9A-Fa-f]'
    wait_for_log 'glViewport x 0, y 0, width 640, height 480'
    xdotool windowsize "$id" 800 600
    local deadline=$((SECONDS + step_seconds))
    until [ "$(window_size "$id")" = 800x600 ]; do
        [ $SECONDS -lt $deadline ] || fail "the window never took the size 800x600"
        sleep 0.1
    done
    wait_for_log 'glViewport x 0, y 0, width 800, height 600'
    # The new viewport comes after the context was made current (else it acted on nothing), and
    # the projection is set again right after it: the perspective, which gluPerspective
    # multiplies in, then the model-view matrix left current with the identity.
    local after expected
    expected=$(printf '%s\n' 'glViewport x 0, y 0, width 800, height 600' \
        'glMatrixMode mode 5889' glLoadIdentity glMultMatrixd 'glMatrixMode mode 5888' \
        glLoadIdentity)
    deadline=$((SECONDS + step_seconds))
    while :; do
        after=$(awk '/wglMakeCurrent/ {current = 1}
                     current && /glViewport x 0, y 0, width 800, height 600/ {n = 6}
                     n > 0 {n--; sub(/^.*trace:opengl:/, ""); print}' "$work/wine.log" |
                head -n 6 | sed 's/ m [0-9A-Fa-f]*$//; s/ *$//')
        [ "$after" = "$expected" ] && break
        [ $SECONDS -lt $deadline ] ||
            fail "after the context was current, the calls for 800x600 were: ${after:-none}"
        sleep 0.1
    done
    focus_window "$id"
    xdotool key Escape
    expect_status 0
}

scenario_no_glx() {
    start_xvfb -extension GLX
    start_viewer -all,+msgbox 'msgbox'
    wait_for_window '^OpenGL$' $startup_seconds
    local window=$found_window
    wait_for_window '^ERROR$' $step_seconds
    local box=$found_window
    # Each box logs its text once as it opens.
    wait_for_log 'MSGBOX_OnInit'
    grep -q 'MSGBOX_OnInit L"ChoosePixelFormat Failed\."$' "$work/wine.log" ||
        fail "the box says $(grep MSGBOX_OnInit "$work/wine.log")"
    # An owned window carries its owner in WM_TRANSIENT_FOR.
    local transient owner
    transient=$(xprop -id "$box" WM_TRANSIENT_FOR)
    owner=$(sed -n 's/^WM_TRANSIENT_FOR(WINDOW): window id # \(0x[0-9a-fA-F]*\)$/\1/p' \
        <<<"$transient")
    [ -n "$owner" ] || fail "the box is owned by no window: $transient"
    [ "$((owner))" = "$window" ] || fail "the box is owned by $owner, not by the window $window"
    focus_window "$box"
    xdotool key Return
    expect_status 1
    local boxes
    boxes=$(grep -c 'MSGBOX_OnInit' "$work/wine.log")
    [ "$boxes" = 1 ] || fail "$boxes boxes: $(grep MSGBOX_OnInit "$work/wine.log")"
}

stop_wineserver
case $scenario in
    window) scenario_window ;;
    alt-f4) scenario_alt_f4 ;;
    resize) scenario_resize ;;
    no-glx) scenario_no_glx ;;
    *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
echo "1 passed, 0 failed"
