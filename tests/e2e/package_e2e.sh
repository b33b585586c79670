#!/usr/bin/env bash
# End-to-end check of the Windows zip: builds it the way the README says, checks what it holds
# and what its programs import, unzips it and runs md2view.exe from the unzipped folder under
# Wine on an X server of its own.
#
#   package_e2e.sh CMAKE BUILD_DIR ZIP OBJDUMP WINE_RUN WINE_PREFIX
#
# CMAKE builds the target "package" in BUILD_DIR, which must write ZIP. The zip must hold one
# folder named after it with exactly md2view.exe, font.dll, tga.dll, tris.md2, base.tga,
# font.tga and README.txt, the readme naming each of the other six. OBJDUMP (the cross
# toolchain's) lists the dlls each program imports: only dlls that come with Windows itself,
# or the two shipped beside it, so that nothing needs the compiler's runtime dlls. Unzipped,
# md2view.exe opens its window, shows the textured rocket and "no error" above "FPS: " and a
# rate, and ends with 0 on Escape. Prints "1 passed, 0 failed" or the reason and exits non-zero.
set -uo pipefail

if [ $# -ne 6 ]; then
    echo "usage: $0 CMAKE BUILD_DIR ZIP OBJDUMP WINE_RUN WINE_PREFIX" >&2
    exit 2
fi
scenario=package
cmake=$1
build_dir=$2
zip=$3
objdump=$4
wine_run=$5
export MD2VIEW_WINEPREFIX=$6

source "$(dirname "$0")/e2e_lib.sh"

shipped=(md2view.exe font.dll tga.dll tris.md2 base.tga font.tga README.txt)
shipped_dlls=(font.dll tga.dll)
# The dlls of Windows itself that the viewer and its libraries may import: the window, device
# and OpenGL services and the C library every Windows ships.
system_dlls=(kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll msvcrt.dll)

build_zip() {
    rm -f "$zip"
    "$cmake" --build "$build_dir" --target package >"$work/package.log" 2>&1 ||
        fail "building the package failed: $(tail -n 20 "$work/package.log")"
    [ -f "$zip" ] || fail "the package build wrote no $zip: $(tail -n 5 "$work/package.log")"
}

check_listing() {
    local top expected actual
    top=$(basename "$zip" .zip)
    expected=$(printf '%s\n' "$top/" "${shipped[@]/#/$top/}" | sort)
    # The folder's own entry may be left out of a zip; its files may not.
    actual=$( (echo "$top/"; unzip -Z1 "$zip") | sort -u)
    [ "$actual" = "$expected" ] ||
        fail "the zip holds $(tr '\n' ' ' <<<"$actual"), expected $(tr '\n' ' ' <<<"$expected")"
}

check_readme() {
    local folder=$1 name
    for name in "${shipped[@]}"; do
        [ "$name" = README.txt ] && continue
        grep -qF "$name" "$folder/README.txt" || fail "README.txt does not name $name"
    done
}

# Sets imports to the dlls the program imports, lower case, one a line.
read_imports() {
    local program=$1 dump
    dump=$("$objdump" -p "$program" 2>&1) || fail "$objdump cannot read $program: $dump"
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z')
    [ -n "$imports" ] || fail "$program imports no dll at all, which no Windows program does"
}

check_imports() {
    local folder=$1 program dll
    local allowed=" ${system_dlls[*]} ${shipped_dlls[*]} "
    for program in md2view.exe "${shipped_dlls[@]}"; do
        read_imports "$folder/$program"
        for dll in $imports; do
            [[ $allowed == *" $dll "* ]] ||
                fail "$program imports $dll, which is neither a Windows dll nor shipped"
        done
        if [ "$program" = md2view.exe ]; then
            for dll in "${shipped_dlls[@]}"; do
                grep -qx "$dll" <<<"$imports" || fail "md2view.exe does not import $dll"
            done
        fi
    done
}

run_unzipped() {
    local folder=$1
    start_xvfb
    start_viewer "$folder/md2view.exe" -all '.'
    wait_for_window '^OpenGL$' $startup_seconds
    local id=$found_window
    wait_for_text "$id" unzipped "$folder/font.tga"
    check_model unzipped textured
    press_escape "$id"
}

stop_wineserver
build_zip
check_listing
mkdir "$work/unzipped"
unzip -q "$zip" -d "$work/unzipped" || fail "unzip cannot unpack $zip"
folder=$work/unzipped/$(basename "$zip" .zip)
check_readme "$folder"
check_imports "$folder"
run_unzipped "$folder"
echo "1 passed, 0 failed"
