#!/usr/bin/env bash
# The window benchmarks on a virtual desktop (Xvfb, openbox): the action
# list's rebuild against the Tk + Pillow baseline of one frame per action,
# measured in the same run, then highlighting, start-up, memory and the relay
# of recorded clicks to the overlay.
# Usage: window_bench.sh BENCH_EXE [ACTIONS]
set -u
bench="$1"
count="${2:-1000}"
source "$(dirname "$0")/../tests/lib/dbus_session.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/e2e/desktop.sh"
work=$(mktemp -d)
trap 'stop_desktop; rm -rf "$work"' EXIT
export HOME="$work/home" LANG=C.UTF-8
mkdir -p "$HOME"
start_desktop
export QT_QPA_PLATFORM=xcb

field() { sed -n "s/^$1=\([0-9.]*\).*/\1/p" | head -n1; }

ours=$("$bench" list "$count" "$work/shots" 2>/dev/null)
base=$(/usr/bin/python3 "$here/bench/baselines/action_list_tk.py" --count "$count" --dir "$work/shots" 2>/dev/null)
o=$(echo "$ours" | field qt_rebuild_ms); b=$(echo "$base" | field tk_rebuild_ms)
awk -v o="$o" -v b="$b" -v n="$count" 'BEGIN {printf "action list rebuild, %d actions with screenshots: %.2f ms vs Tk %.1f ms -> %.0fx\n", n, o, b, b/o}'
echo "$ours" | awk -F= '/qt_first_rebuild_ms/ {printf "  first rebuild (nothing cached): %.2f ms\n", $2}
                       /qt_thumbnails_shown_ms/ {printf "  until every thumbnail in view is shown: %.1f ms\n", $2}
                       /rss_list_mb/ {printf "  resident memory with the list: %s MB\n", $2}'
"$bench" highlight 2000 2>/dev/null | awk -F= '/highlight_ms/ {printf "highlighting a 2000-line script: %.1f ms\n", $2}'
# Start-up, seven times: the median and the slowest, against the 100 ms goal.
for _ in 1 2 3 4 5 6 7; do "$bench" startup 2>/dev/null; done >"$work/startup"
sed -n 's/^startup_first_frame_ms=//p' "$work/startup" | sort -g | awk '{v[NR] = $1}
    END {printf "start-up to the first frame of the main window (7 runs): median %.0f ms, slowest %.0f ms -> %.2fx the 100 ms goal\n",
                v[int((NR + 1) / 2)], v[NR], v[int((NR + 1) / 2)] / 100}'
sed -n 's/^rss_idle_mb=//p' "$work/startup" | sort -g | awk '{v[NR] = $1} END {printf "resident memory, main window idle: %s MB\n", v[int((NR + 1) / 2)]}'
# Clicks played on a fake desktop from a thread of their own, relayed by the
# session to the journal and the overlay: the screen grab is synthetic, so
# this times the relay, the journal and the overlay, not the grab. Idle, then
# beside two busy loops.
relay() {
  "$bench" relay 1000 2>/dev/null | awk -F= -v when="$1" '{v[$1] = $2}
    END {printf "%d clicks relayed to the overlay, %s: %d lost; UI time per entry median %.2f ms (max %.2f); capture to entry shown median %.1f ms, p99 %.1f ms; longest UI block %.1f ms -> %.2fx one frame (16.7 ms), longest single event in it %.1f ms\n",
                v["relay_actions"], when, v["relay_lost"], v["relay_entry_ui_ms_median"], v["relay_entry_ui_ms_max"],
                v["relay_delay_ms_median"], v["relay_delay_ms_p99"], v["relay_longest_ui_block_ms"],
                v["relay_longest_ui_block_ms"] / 16.7, v["relay_longest_ui_event_ms"]
         if (v["relay_shown"] != v["relay_actions"] || v["relay_journal_actions"] != v["relay_actions"] ||
             v["relay_document_actions"] != v["relay_actions"])
             printf "  MISMATCH: %d shown in the overlay, %d in the journal, %d in the saved document\n",
                    v["relay_shown"], v["relay_journal_actions"], v["relay_document_actions"]}'
}
relay idle
yes > /dev/null & y1=$!
yes > /dev/null & y2=$!
relay "two busy loops beside"
kill "$y1" "$y2"
