# Helpers of the end-to-end scripts that run md2view.exe under Wine on an X server of their own,
# sourced by each script after it has set:
#   scenario               the name the failures carry
#   wine_run               the runner (cmake/wine-run)
#   MD2VIEW_WINEPREFIX     the prefix for windowed runs, exported
# and optionally MD2VIEW_E2E_SHOTS, a folder that keeps every screenshot as a PNG.
#
# Sourcing makes a temporary folder ($work) and sets the exit trap that stops the viewer, the
# wineserver and Xvfb the script started, by process id, and removes the folder. Every wait
# polls against a deadline; the first start in a fresh Wine prefix may take a minute or more,
# hence the long first deadline. A failure prints the reason and "0 passed, 1 failed" and ends
# the script with 1.
#
# Wine's desktop takes its display from the first program of a wineserver session that needs
# one: a test without a display that started the session would leave every later window without
# a driver, and a desktop left from an earlier run would sit on a display that is gone. So each
# run starts with no wineserver for the prefix and stops the one it started.

startup_seconds=200  # the first window, which may include making the Wine prefix
step_seconds=30      # every later wait

# The libraries are found beside the program only, as on a user's machine.
unset WINEPATH

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# Starts Xvfb with the given extra arguments and exports DISPLAY once the server is ready. With
# -noreset: an X server resets when its last client leaves and refuses connections meanwhile,
# which would catch a program starting just as a probe (a window search) disconnects.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset "$@" \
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

# Starts the viewer EXE from the folder it lies in, which is its working directory, with
# WINEDEBUG as given, its Wine log filtered through the extended regular expression given (the
# OpenGL trace of every frame is long).
start_viewer() {
    local exe=$1 debug=$2 keep=$3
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

# Resizes the window and waits until its client area has the size WIDTHxHEIGHT.
resize_window() {
    local id=$1 size=$2
    xdotool windowsize "$id" "${size%x*}" "${size#*x}"
    local deadline=$((SECONDS + step_seconds))
    until [ "$(window_size "$id")" = "$size" ]; do
        [ $SECONDS -lt $deadline ] || fail "the window never took the size $size"
        sleep 0.1
    done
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

# Escape in the focused window ends the viewer with 0.
press_escape() {
    focus_window "$1"
    xdotool key Escape
    expect_status 0
}

# Checks for the given number of seconds that the viewer runs on and its window stays.
stay_alive() {
    local id=$1 seconds=$2
    local deadline=$((SECONDS + seconds))
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended on its own"
        xwininfo -id "$id" >/dev/null 2>&1 || fail "the window $id went away"
        sleep 0.2
    done
}

# Screenshot of the window into $work/NAME.ppm, kept as a PNG in MD2VIEW_E2E_SHOTS if given.
shoot() {
    local id=$1 name=$2
    import -window "$id" -depth 8 "ppm:$work/$name.ppm" 2>"$work/import.log" ||
        fail "no screenshot of window $id: $(cat "$work/import.log")"
    if [ -n "${MD2VIEW_E2E_SHOTS:-}" ]; then
        mkdir -p "$MD2VIEW_E2E_SHOTS"
        convert "$work/$name.ppm" "$MD2VIEW_E2E_SHOTS/$scenario-$name.png"
    fi
}

# Sets error_line and rate_line to the two lines read at the lower left of the screenshot NAME,
# against the glyphs of the font image given.
read_text() {
    local name=$1 font=$2 lines
    lines=$(python3 "$e2e_dir/screen_check.py" text "$work/$name.ppm" "$font" 2>&1) ||
        fail "cannot read the text: $lines"
    error_line=$(sed -n 1p <<<"$lines")
    rate_line=$(sed -n 2p <<<"$lines")
}

# Waits until, at the lower-left corner of the window's present size, the frame-rate line
# reads "FPS: " and a rate above 0, which it does once 21 frames are drawn, with "no error" on
# the line above it. Screenshots are taken as NAME.
wait_for_text() {
    local id=$1 name=$2 font=$3
    local deadline=$((SECONDS + step_seconds))
    while :; do
        shoot "$id" "$name"
        read_text "$name" "$font"
        if [ "$error_line" = "no error" ] && [[ $rate_line =~ ^FPS:\ ([0-9]+\.[0-9])$ ]] &&
            awk -v r="${BASH_REMATCH[1]}" 'BEGIN {exit !(r > 0)}'; then
            return
        fi
        [ $SECONDS -lt $deadline ] ||
            fail "within ${step_seconds}s the lines at the lower left never read \"no error\" above" \
                 "\"FPS: \" and a rate; last read: \"$error_line\" / \"$rate_line\""
        sleep 0.2
    done
}

# Checks that the screenshot NAME shows the model as KIND (textured, untextured or absent).
check_model() {
    local name=$1 kind=$2 report
    report=$(python3 "$e2e_dir/screen_check.py" model "$work/$name.ppm" "$kind" 2>&1) ||
        fail "the picture is not the $kind model: $report"
    echo "$name: $report"
}

# Waits until a screenshot NAME of the window shows the model as KIND, and checks it.
wait_for_model() {
    local id=$1 name=$2 kind=$3
    local deadline=$((SECONDS + step_seconds))
    while :; do
        shoot "$id" "$name"
        python3 "$e2e_dir/screen_check.py" model "$work/$name.ppm" "$kind" >/dev/null 2>&1 &&
            break
        [ $SECONDS -lt $deadline ] || break
        sleep 0.2
    done
    check_model "$name" "$kind"
}
