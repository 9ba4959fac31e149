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
"$bench" startup 2>/dev/null | awk -F= '/startup_first_frame_ms/ {printf "start-up to the first frame of the main window: %.0f ms\n", $2}
                                      /rss_idle_mb/ {printf "resident memory, main window idle: %s MB\n", $2}'
# Clicks played on a fake desktop from a thread of their own, relayed by the
# session to the journal and the overlay: the screen grab is synthetic, so
# this times the relay, the journal and the overlay, not the grab.
"$bench" relay 1000 2>/dev/null | awk -F= '{v[$1] = $2}
    END {printf "%d clicks relayed to the overlay: %d lost; UI time per entry median %.2f ms (max %.2f); capture to entry shown median %.1f ms, p99 %.1f ms; longest UI block %.1f ms, longest single event in it %.1f ms (one frame = 16.7 ms)\n",
                v["relay_actions"], v["relay_lost"], v["relay_entry_ui_ms_median"], v["relay_entry_ui_ms_max"],
                v["relay_delay_ms_median"], v["relay_delay_ms_p99"], v["relay_longest_ui_block_ms"], v["relay_longest_ui_event_ms"]
         if (v["relay_shown"] != v["relay_actions"] || v["relay_journal_actions"] != v["relay_actions"] ||
             v["relay_document_actions"] != v["relay_actions"])
             printf "  MISMATCH: %d shown in the overlay, %d in the journal, %d in the saved document\n",
                    v["relay_shown"], v["relay_journal_actions"], v["relay_document_actions"]}'
