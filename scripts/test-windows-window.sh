#!/usr/bin/env bash
# The window on Windows, installed silently by its installer into the Wine prefix and started
# from its Start-menu entry, under Wine on a private X server, driven with real key presses from
# xdotool and read back through the Windows API by tests/windows/window_probe.exe: its design
# (controls, texts, tab stops), its place on two screen sizes and on a denser screen, the focus
# moving with Tab and the arrow keys, a read of the worked example from the simulator on COM1,
# the box of every way a read fails, and a close during the read of a silent device; then the
# uninstaller, which must leave nothing behind. Screenshots of the window after the read, and of
# the Linux window beside it when one is given, land in CROSS_BUILD/artifacts. Called by
# scripts/test-windows.sh with its Wine prefix in WINEPREFIX.
#
# Usage: scripts/test-windows-window.sh CROSS_BUILD LINUX_VR52_SIM [LINUX_VR52_READER]
set -Eeuo pipefail
# A step that fails without a message of its own still says where.
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with status $?" >&2' ERR
cross=$1
sim=$2
linux_reader=${3:-}
artifacts=$cross/artifacts
setup=$(echo "$cross"/packaging/windows/vr52-reader-*-setup.exe)
probe_exe=$cross/tests/windows/window_probe.exe
[ -f "$setup" ] || { echo "no installer in $cross/packaging/windows" >&2; exit 1; }

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver64

work=$(mktemp -d)
xvfb_pid=
wm_pid=
sim_pid=
reader_pid=
cleanup() {
    [ -z "$reader_pid" ] || kill "$reader_pid" 2>/dev/null || true
    "$wineserver" -k >/dev/null 2>&1 || true
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "$@" >&2
    exit 1
}

# xdotool matches names by the locale's character set: under C the Russian caption never
# matches. C.UTF-8 is on every Debian.
xdotool() { LC_ALL=C.UTF-8 command xdotool "$@"; }
caption="Читаем из VR-52"
title="Read VR-52"
# Generous limits: only a hung program reaches them.
probe() { timeout -k 10 120 "$wine" "$probe_exe" "$@"; }

# A private X server of this size; DISPLAY names it.
start_display() {
    if [ -n "$xvfb_pid" ]; then
        "$wineserver" -k >/dev/null 2>&1 || true
        timeout 60 "$wineserver" -w >/dev/null 2>&1 || true
        kill "$wm_pid" "$xvfb_pid"
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 300); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -1 "$work/display")"
    : >"$work/display"
    # A window manager, as on a desktop: frames, activation, focus.
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    # Wine's desktop process takes the display when its server starts: a new server for it.
    "$wineserver" -k >/dev/null 2>&1 || true
    timeout 60 "$wineserver" -w >/dev/null 2>&1 || true
}

# Keys go to the window that has the X server's focus. Wine asks for it when Windows activates
# the window; on a busy machine it may ask before the window is mapped, and then nobody has it
# and key presses go nowhere: a click on the window gives it, as a user's would.
x_active() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
x_focus() {
    for _ in $(seq 50); do
        case "$(x_active)" in "$caption" | "$title") return 0 ;; esac
        sleep 0.1
    done
    xdotool search --name "^$caption\$" windowactivate --sync 2>/dev/null
}

# As the Start menu starts it: its shortcut, waited for, its exit status passed on.
shortcut='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Read VR-52.lnk'
start_reader() {
    timeout -k 10 600 "$wine" start /wait "$shortcut" >"$work/reader.log" 2>&1 &
    reader_pid=$!
    probe frame "$caption" >/dev/null || {
        cat "$work/reader.log" >&2
        fail "the window did not open on $DISPLAY"
    }
    x_focus
}

# The program ends with 0, whatever happened.
end_reader() {
    probe close "$caption" >/dev/null
    probe gone "$caption" || fail "the window did not close"
    local status=0
    wait "$reader_pid" || status=$?
    reader_pid=
    [ "$status" = 0 ] || fail "the window program ended with $status"
}

# Waits until the window is in state $1 ("shown normal", "hidden minimized"); fails naming $2.
wait_shown() {
    for _ in $(seq 100); do
        [ "$(probe shown "$caption" 2>/dev/null)" = "$1" ] && return 0
        sleep 0.2
    done
    fail "$2: the window is '$(probe shown "$caption")', expected '$1'"
}

# The six value boxes' texts, one per line in the design's order.
field_texts() { probe controls "$caption" | grep -E '^10(04|05|06|07|14|15) ' | sed 's/.*|//'; }

# Waits until the focus is on $1 ("1002 Edit|"): a key press reaches the window when Wine next
# takes the X server's events, later on a busy machine. Fails naming $2.
wait_focus() {
    local got=
    for _ in $(seq 100); do
        got=$(probe focus "$caption" || true)
        [ "$got" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2: the focus on '$got', expected '$1'"
}

# Meters: the worked example, then each way a read fails.
"$sim" --link "$work/com1" --address 1,2,3,4,5,6 --for 2 --silent --for 3 --bad-crc \
    --for 4 --reply-address 9 --reply-function 4 --for 5 --short 10 --for 6 --snan flow \
    >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 300); do
    [ -s "$work/sim.out" ] && break
    sleep 0.1
done
[ -s "$work/sim.out" ] || fail "the simulator did not start"
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$work/com1" /f >/dev/null 2>&1
"$wineserver" -k >/dev/null 2>&1 || true
timeout 60 "$wineserver" -w >/dev/null 2>&1 || true
"$wine" reg add 'HKCU\Control Panel\International' /v sDecimal /d . /f >/dev/null 2>&1

echo "-- a silent installation"
installed=$WINEPREFIX/drive_c/Program\ Files/VR-52\ reader
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\vr52-reader'
timeout -k 10 300 "$wine" "$setup" /S || fail "the installer failed"
for file in vr52-reader.exe vr52.exe LICENSE.txt uninstall.exe; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Read VR-52.lnk" ] ||
    fail "no Start-menu entry"
"$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r' >"$work/uninstall-entry"
for value in "DisplayName    REG_SZ    Read VR-52" "DisplayVersion    REG_SZ    1.0.0.3" \
    "Publisher    REG_SZ    VR-52 reader developers"; do
    grep -qF "$value" "$work/uninstall-entry" || fail "the installed programs' entry lacks: $value"
done
# The programs are shipped stripped: the companion beside the window still runs.
version=$(timeout -k 10 120 "$wine" "$installed/vr52.exe" --version | tr -d '\r')
[ "$version" = "vr52 1.0.0.3" ] || fail "the installed vr52.exe says '$version'"
echo "ok: installed into Program Files with a Start-menu entry \"Read VR-52\" and an entry in the installed programs"

echo "-- the window's place on two screens"
for screen in "1024x768 343 188" "800x600 231 104"; do
    read -r size left top <<<"$screen"
    start_display "${size}x24"
    start_reader
    frame=$(probe frame "$caption")
    [ "$frame" = "$left $top 338 391 -" ] ||
        fail "on $size: frame $frame, expected $left $top 338 391 without scroll bars"
    echo "ok: on $size the window's outer frame is $frame"
    [ "$size" = 800x600 ] || end_reader
done

echo "-- a denser screen: the font and the controls scale, scroll bars reach the rest"
# Windows' "custom scaling" of 125 %: 120 pixels per inch for the programs started after it.
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
end_reader
start_reader
frame=$(probe frame "$caption")
probe controls "$caption" >"$work/dense"
"$wine" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
[ "$frame" = "231 104 338 391 v" ] || fail "at 120 dpi: frame $frame, expected the same frame with a vertical scroll bar"
read -r _ _ group_left group_top group_width group_height _ < <(grep '^1001 ' "$work/dense")
[ "$group_width" -gt 121 ] && [ "$group_height" -gt 105 ] && [ "$group_left" -gt 104 ] ||
    fail "at 120 dpi the port group did not grow: $(grep '^1001 ' "$work/dense")"
echo "ok: at 120 dpi the outer frame stays 338 x 391, the port group is $group_width x $group_height at $group_left, $group_top, and a scroll bar reaches the rest"
end_reader
start_reader

echo "-- the design: controls, texts, tab stops; the focus at start"
probe controls "$caption" >"$work/controls"
expected_controls="2000 Button 112 41 105 21 tabstop,checked,visible|COM-1
1002 Edit 24 184 65 24 tabstop,visible|
1000 Button 128 144 75 25 tabstop,visible|Прочитать
1004 Edit 24 224 105 24 tabstop,visible|
1005 Edit 152 224 121 24 tabstop,visible|
1006 Edit 24 264 105 24 tabstop,visible|
1007 Edit 152 264 121 24 tabstop,visible|
1014 Edit 24 304 105 24 tabstop,visible|
1015 Edit 152 304 121 24 tabstop,visible|"
[ "$(grep tabstop "$work/controls")" = "$expected_controls" ] || {
    cat "$work/controls" >&2
    fail "the tab stops are not the design's"
}
grep -q '^1001 Button 104 24 121 105 visible|№ COM-порта$' "$work/controls" ||
    fail "no port group at 104, 24, 121 x 105"
for label in "24 168 .*|Адрес прибора:" "24 208 .*|Время наработки" "152 208 .*|Объем" \
    "24 248 .*|Расход" "152 248 .*|Температура" "24 288 .*|Давление" "152 288 .*|Частота"; do
    grep -q "Static ${label}\$" "$work/controls" || fail "no label '$label'"
done
wait_focus "2000 Button|COM-1" "at start"
# The task bar's button belongs to the application's window, which owns the main window.
[ "$(probe owner "$caption")" = "$title" ] || fail "the main window's owner is not titled $title"
echo "ok: $(wc -l <"$work/controls") controls where the design puts them; the focus on COM-1"

echo "-- Tab and the arrow keys"
keys_focus=("Tab:1002 Edit|" "Tab:1000 Button|Прочитать" "Tab:1004 Edit|" "shift+Tab:1000 Button|Прочитать"
    "shift+Tab:1002 Edit|" "shift+Tab:2000 Button|COM-1" "Down:2001 Button|COM-2"
    "Down:2002 Button|COM-3" "Up:2001 Button|COM-2" "Tab:1002 Edit|" "shift+Tab:2001 Button|COM-2"
    "Up:2000 Button|COM-1")
for row in "${keys_focus[@]}"; do
    key=${row%%:*}
    xdotool key "$key"
    wait_focus "${row#*:}" "after $key"
done
echo "ok: ${#keys_focus[@]} key presses moved the focus as a Windows dialog does"

echo "-- minimised and restored with the task bar's button"
xdotool key Tab
wait_focus "1002 Edit|" "before minimising"
probe minimize "$caption" >/dev/null
wait_shown "hidden minimized" "minimised"
probe restore "$caption" >/dev/null
wait_shown "shown normal" "restored"
wait_focus "1002 Edit|" "restored"
# Windows has made the window active again (its focus is back, above); keys need the X
# server's focus too.
x_focus
[ "$(probe frame "$caption")" = "231 104 338 391 -" ] || fail "restored elsewhere: $(probe frame "$caption")"
xdotool key shift+Tab
echo "ok: minimised, the window goes with its owner; restored, it comes back where it was, with its focus"

# Types the address into its box and presses the button with the space bar.
read_address() {
    xdotool key Tab
    xdotool key End shift+Home Delete
    xdotool type --delay 30 "$1"
    xdotool key Tab space
}

echo "-- a read of the worked example"
read_address 1
for _ in $(seq 100); do
    probe controls "$caption" | grep -q '^1015 .*|50.000$' && break
    sleep 0.2
done
field_texts >"$work/values"
[ "$(tr '\n' ' ' <"$work/values")" = "4660:59 123456 0.100 -20.25 1.500 50.000 " ] || {
    cat "$work/values" >&2
    fail "the six fields do not show the worked example"
}
echo "ok: the six fields show $(tr '\n' ' ' <"$work/values")"
mkdir -p "$artifacts"
# With the frame the window manager draws, as the Linux window's below.
import -frame -window "$(xdotool search --name "^$caption\$" | head -1)" \
    "$artifacts/window-windows-after-read.png"
echo "screenshot: $artifacts/window-windows-after-read.png"

echo "-- keys that start no read, and boxes that take no typing"
# From the button: Enter in the address box and Esc do nothing; typing into a value box changes
# nothing. The simulator logs every request it answers.
requests=$(grep -c '^reply sent' "$work/sim.err")
xdotool key shift+Tab
xdotool key Return Escape
xdotool key Tab Tab
xdotool type --delay 30 "99"
xdotool key BackSpace Delete
# The keys have reached the window once the focus is in the first value box; a read they
# started would have asked the simulator within the second after.
wait_focus "1004 Edit|4660:59" "in the first value box"
sleep 1
field_texts >"$work/values-after"
cmp -s "$work/values" "$work/values-after" || fail "typing into a value box changed it"
[ "$(grep -c '^reply sent' "$work/sim.err")" = "$requests" ] || fail "Enter or Esc started a read"
probe frame "$caption" >/dev/null || fail "Esc closed the window"
xdotool key shift+Tab
wait_focus "1000 Button|Прочитать" "back from the value boxes"
echo "ok: Enter in the address box and Esc start no read; the value boxes take no typing"

echo "-- the box of every way a read fails"
boxes=("2:Прибор не ответил (получено байт: 0 из 25)" "3:Упс. Не то что-то считалось"
    "4:Упс. Не то что-то считалось" "5:Прибор не ответил (получено байт: 10 из 25)"
    "6:Invalid floating point operation.")
for row in "${boxes[@]}"; do
    xdotool key shift+Tab shift+Tab
    read_address "${row%%:*}"
    got=$(probe box "$title" ok)
    [ "$got" = "${row#*:}" ] || fail "address ${row%%:*}: the box says '$got', expected '${row#*:}'"
    probe nobox "$title" || fail "address ${row%%:*}: the box did not go"
    # The window is active again, with the focus where it was.
    wait_focus "1000 Button|Прочитать" "address ${row%%:*}: after the box"
done
echo "ok: ${#boxes[@]} boxes with the texts of the read, dismissed by their OK"

echo "-- a click that waited while a read ran"
# A read of the worked example shows no box: the second click is handled while the read closes
# the port, and finds it in use.
xdotool key shift+Tab shift+Tab
xdotool key Tab End shift+Home Delete
xdotool type --delay 30 1
xdotool key Tab
# The clicks are posted: the typed keys must have reached the window first.
wait_focus "1000 Button|Прочитать" "before the two clicks"
probe controls "$caption" | grep -q '^1002 Edit .*|1$' || fail "the address box does not hold 1"
probe twoclicks "$caption"
got=$(probe box "$title" ok)
[ "$got" = "COM-порт уже кем-то используется. Извините." ] ||
    fail "a click during a read: the box says '$got', expected the port in use"
probe nobox "$title" || fail "the box did not go"
field_texts >"$work/values-twice"
cmp -s "$work/values" "$work/values-twice" || fail "after two clicks the fields do not show the worked example"
echo "ok: the waiting click found the port in use; the read's values stand"

echo "-- a close during the read of a silent device"
xdotool key shift+Tab shift+Tab
asked=$(grep -c 'for address 2$' "$work/sim.err" || true)
read_address 2
# The close is posted: the read the keys start must be under way first.
for _ in $(seq 300); do
    [ "$(grep -c 'for address 2$' "$work/sim.err" || true)" -gt "$asked" ] && break
    sleep 0.1
done
[ "$(grep -c 'for address 2$' "$work/sim.err" || true)" -gt "$asked" ] || fail "the read did not start"
probe close "$caption" >/dev/null
# The read goes on, and its box comes, before the window closes.
got=$(probe box "$title" ok)
[ "$got" = "Прибор не ответил (получено байт: 0 из 25)" ] || fail "no box after the close: '$got'"
probe gone "$caption" || fail "the window did not close after the read"
status=0
wait "$reader_pid" || status=$?
reader_pid=
[ "$status" = 0 ] || fail "the window program ended with $status"
echo "ok: the close took effect once the read and its box were done; exit status 0"

echo "-- started minimised (start /min)"
timeout -k 10 600 "$wine" start /min /wait "C:\\Program Files\\VR-52 reader\\vr52-reader.exe" \
    >"$work/reader.log" 2>&1 &
reader_pid=$!
wait_shown "hidden minimized" "started minimised"
probe restore "$caption" >/dev/null
frame=$(probe frame "$caption")
[ "$frame" = "231 104 338 391 -" ] || fail "restored after a minimised start: frame $frame"
end_reader
echo "ok: started minimised, only the task bar's button is there; restored, the window is where it belongs"

if [ -n "$linux_reader" ]; then
    echo "-- the Linux window beside it, after the same read on the same screen"
    requests=$(grep -c '^reply sent' "$work/sim.err")
    VR52_COM1=$work/com1 "$linux_reader" >"$work/linux-reader.log" 2>&1 &
    linux_pid=$!
    linux_window=$(LC_ALL=C.UTF-8 timeout 60 xdotool search --sync --onlyvisible --name "^$caption\$" | head -1) ||
        fail "the Linux window did not open"
    # It opens with the focus on COM-1, as the Windows one does.
    read_address 1
    for _ in $(seq 100); do
        [ "$(grep -c '^reply sent' "$work/sim.err")" -gt "$requests" ] && break
        sleep 0.2
    done
    sleep 1
    import -frame -window "$linux_window" "$artifacts/window-linux-after-read.png"
    kill "$linux_pid"
    wait "$linux_pid" 2>/dev/null || true
    convert "$artifacts/window-windows-after-read.png" "$artifacts/window-linux-after-read.png" \
        -background white -splice 16x0 +append "$artifacts/windows-and-linux-window.png"
    echo "side by side: $artifacts/windows-and-linux-window.png (Windows left, Linux right)"
fi

echo "-- the uninstaller"
timeout -k 10 300 "$wine" "C:\\Program Files\\VR-52 reader\\uninstall.exe" /S ||
    fail "the uninstaller failed"
# It runs on from a copy of itself: its end is the folder's going.
for _ in $(seq 300); do
    [ -e "$installed" ] || break
    sleep 0.2
done
[ ! -e "$installed" ] || fail "left behind: $(ls -A "$installed")"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Read VR-52.lnk" ] ||
    fail "the Start-menu entry was left behind"
if "$wine" reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the installed programs' entry was left behind"
fi
echo "ok: the uninstaller left no file, shortcut or registry entry behind"
