#!/usr/bin/env bash
# End-to-end checks of the Windows viewer: md2view.exe under Wine on an X server of its own,
# driven with xdotool the way a user would drive it, its window read from screenshots.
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
#   picture    once 21 frames are drawn the window shows the textured rocket and, at its lower
#              left, "no error" above "FPS: " and a rate; Escape ends with 0
#   text-after-resize
#              after each of two resizes both lines stand at the lower-left corner of the new
#              client area and the rocket in its middle
#   missing-model, ... (each row of fault_cases.txt)
#              run from a folder of their own holding the program, its libraries and the
#              assets, one of them missing or corrupt: the first frames and those some seconds
#              later show what the row says, the viewer running all the while; Escape ends
#              with 0
#
# The text is read against the glyphs of the font.tga beside the program (screen_check.py).
# Prints "1 passed, 0 failed" or the reason and exits non-zero.
set -uo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 SCENARIO WINE_RUN MD2VIEW_EXE WINE_PREFIX" >&2
    exit 2
fi
scenario=$1
wine_run=$2
exe=$3
export MD2VIEW_WINEPREFIX=$4
bin=$(dirname "$exe")

source "$(dirname "$0")/e2e_lib.sh"
fault_cases=$e2e_dir/fault_cases.txt

scenario_window() {
    start_xvfb
    start_viewer "$exe" -all '.'
    wait_for_window '^OpenGL$' $startup_seconds
    local id=$found_window size
    size=$(window_size "$id")
    [ "$size" = 640x480 ] || fail "client area $size, expected 640x480"
    press_escape "$id"
}

scenario_alt_f4() {
    start_xvfb
    start_viewer "$exe" -all '.'
    wait_for_window '^OpenGL$' $startup_seconds
    focus_window "$found_window"
    xdotool key alt+F4
    expect_status 0
}

scenario_resize() {
    start_xvfb
    start_viewer "$exe" -all,+opengl \
        'glViewport|wglMakeCurrent|glMatrixMode|glLoadIdentity|glMultMatrixd'
    wait_for_window '^OpenGL$' $startup_seconds
    local id=$found_window
    # The first projection follows the context; only then does a size change have to reach it.
    wait_for_log 'wglMakeCurrent hDc [0-9A-Fa-f]+, newContext [0-9A-Fa-f]*[1-9A-Fa-f]'
    wait_for_log 'glViewport x 0, y 0, width 640, height 480'
    resize_window "$id" 800x600
    wait_for_log 'glViewport x 0, y 0, width 800, height 600'
    # The new viewport comes after the context was made current (else it acted on nothing), and
    # the projection is set again right after it: the perspective, which gluPerspective
    # multiplies in, then the model-view matrix left current with the identity.
    local after expected deadline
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
    press_escape "$id"
}

scenario_no_glx() {
    start_xvfb -extension GLX
    start_viewer "$exe" -all,+msgbox 'msgbox'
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

scenario_picture() {
    start_xvfb
    start_viewer "$exe" -all '.'
    wait_for_window '^OpenGL$' $startup_seconds
    local id=$found_window
    wait_for_text "$id" picture "$bin/font.tga"
    check_model picture textured
    press_escape "$id"
}

# One size larger and one smaller than the first, of another shape.
scenario_text_after_resize() {
    start_xvfb
    start_viewer "$exe" -all '.'
    wait_for_window '^OpenGL$' $startup_seconds
    local id=$found_window size
    wait_for_text "$id" 640x480 "$bin/font.tga"
    for size in 800x600 500x420; do
        resize_window "$id" "$size"
        wait_for_text "$id" "$size" "$bin/font.tga"
        check_model "$size" textured
    done
    press_escape "$id"
}

# Writes COUNT random bytes, the same for the same SEED.
random_bytes() {
    python3 -c 'import random, sys
sys.stdout.buffer.write(random.Random(int(sys.argv[1])).randbytes(int(sys.argv[2])))' "$1" "$2"
}

# Copies FROM to TO with the bytes at OFFSET replaced by HEX (two hex digits a byte).
patch_bytes() {
    python3 -c 'import sys
data = bytearray(open(sys.argv[1], "rb").read())
new = bytes.fromhex(sys.argv[4])
at = int(sys.argv[3])
data[at:at + len(new)] = new
open(sys.argv[2], "wb").write(data)' "$1" "$2" "$3" "$4"
}

place_asset() {
    local name=$1 how=$2 folder=$3
    local from=$bin/$name to=$folder/$name size
    size=$(stat -c %s "$from")
    case $how in
        copy) cp "$from" "$to" ;;
        missing) ;;
        truncated) head -c $((size / 2)) "$from" >"$to" ;;
        random) random_bytes 1 "$size" >"$to" ;;
        garbled) { head -c 68 "$from"; random_bytes 2 $((size - 68)); } >"$to" ;;
        empty) : >"$to" ;;
        megabyte) random_bytes 3 $((1 << 20)) >"$to" ;;
        png) convert "$from" "png:$to" ;;
        huge) patch_bytes "$from" "$to" 12 60ea60ea ;;   # width and height 60000
        badtype) patch_bytes "$from" "$to" 2 7f ;;
        *) fail "no way to place $name as $how" ;;
    esac
}

# The first frames must show what the case expects, and so must a frame some seconds later,
# the viewer running all the while.
scenario_fault() {
    local row name model skin font shown text
    row=$(awk -v c="$scenario" '$1 == c {print; exit}' "$fault_cases")
    read -r name model skin font shown text <<<"$row"
    local run=$work/run
    mkdir "$run"
    cp "$exe" "$bin/font.dll" "$bin/tga.dll" "$run/"
    place_asset tris.md2 "$model" "$run"
    place_asset base.tga "$skin" "$run"
    place_asset font.tga "$font" "$run"

    start_xvfb
    start_viewer "$run/$(basename "$exe")" -all '.'
    wait_for_window '^OpenGL$' $startup_seconds
    local id=$found_window
    if [ "$text" = yes ]; then
        wait_for_text "$id" first "$bin/font.tga"
        check_model first "$shown"
    else
        wait_for_model "$id" first "$shown"
    fi
    stay_alive "$id" 2
    if [ "$text" = yes ]; then
        wait_for_text "$id" later "$bin/font.tga"
    else
        shoot "$id" later
        read_text later "$bin/font.tga"
        [ -z "$error_line$rate_line" ] ||
            fail "without a glyph image the lower left reads \"$error_line\" / \"$rate_line\""
    fi
    check_model later "$shown"
    press_escape "$id"
}

stop_wineserver
case $scenario in
    window) scenario_window ;;
    alt-f4) scenario_alt_f4 ;;
    resize) scenario_resize ;;
    no-glx) scenario_no_glx ;;
    picture) scenario_picture ;;
    text-after-resize) scenario_text_after_resize ;;
    *)
        if grep -q "^$scenario " "$fault_cases"; then
            scenario_fault
        else
            echo "unknown scenario $scenario" >&2
            exit 2
        fi
        ;;
esac
echo "1 passed, 0 failed"
