#!/usr/bin/env bash
# The capture benchmarks on a virtual desktop (Xvfb 1920 x 1080, openbox,
# the accessibility bus, a zenity dialog), ours against the pynput + Pillow
# baseline in alternating rounds. Usage: capture_bench.sh BENCH_EXE [ROUNDS]
set -u
bench="$1"
rounds="${2:-3}"
source "$(dirname "$0")/../tests/lib/dbus_session.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/e2e/desktop.sh"
work=$(mktemp -d)
trap 'stop_desktop; rm -rf "$work"' EXIT
export HOME="$work/home" OMBRIX_HOME="$work/app" OMBRIX_CREDENTIAL_STORE=memory LANG=C.UTF-8
mkdir -p "$HOME" "$OMBRIX_HOME"
start_desktop
zenity --entry --title=Cadastro --text="Nome do cliente:" >/dev/null 2>&1 &
desktop_pids+=($!)
wait_for_window Cadastro >/dev/null
read -r okx oky < <(element_center OK "push button")

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" | head -n1; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

: > "$work/ours_click"; : > "$work/base_click"; : > "$work/ours_p99"; : > "$work/base_p99"
: > "$work/ours_mon"; : > "$work/base_mon"
for r in $(seq "$rounds"); do
  out=$("$bench" clicks 200 "$work/o$r" 2>/dev/null); echo "$out" | field median_ms >> "$work/ours_click"
  echo "$out" | field p99_ms >> "$work/ours_p99"; echo "$out" | field record_callback_max_ms >> "$work/callback"
  out=$(/usr/bin/python3 "$here/bench/capture_baseline.py" clicks 200 "$work/b$r" 2>/dev/null)
  echo "$out" | field median_ms >> "$work/base_click"; echo "$out" | field p99_ms >> "$work/base_p99"
  "$bench" monitor 30 "$work/om$r" 2>/dev/null | field median_ms >> "$work/ours_mon"
  /usr/bin/python3 "$here/bench/capture_baseline.py" monitor 30 "$work/bm$r" 2>/dev/null | field median_ms >> "$work/base_mon"
  rm -rf "$work"/o"$r" "$work"/b"$r" "$work"/om"$r" "$work"/bm"$r"
done
oc=$(median < "$work/ours_click"); bc=$(median < "$work/base_click")
op=$(median < "$work/ours_p99"); bp=$(median < "$work/base_p99")
om=$(median < "$work/ours_mon"); bm=$(median < "$work/base_mon")
cb=$(sort -g "$work/callback" | tail -n1)
awk -v o="$oc" -v b="$bc" -v op="$op" -v bp="$bp" 'BEGIN {printf "click to delivered action (200 clicks x %s rounds): median %.2f ms vs %.2f ms -> %.1fx; p99 %.2f ms vs %.2f ms\n", '"$rounds"', o, b, b/o, op, bp}'
awk -v o="$om" -v b="$bm" 'BEGIN {printf "whole-monitor capture (grab, Lanczos to 800x450, JPEG, write): median %.2f ms vs %.2f ms -> %.1fx\n", o, b, b/o}'
echo "longest XRecord callback: ${cb} ms"
"$bench" inspect 50 "$okx" "$oky" 2>/dev/null | sed 's/^inspect /AT-SPI inspection of /'
"$bench" load "$work/load" 2>/dev/null

# A click's element, locators checked, from the click: on an idle machine
# and beside two busy loops (the stop waits for these).
read -r ex ey < <(element_center "" text)
idle=$("$bench" elements 30 "$ex" "$ey" "$work/el_idle" 2>/dev/null)
yes > /dev/null & y1=$!
yes > /dev/null & y2=$!
busy=$("$bench" elements 30 "$ex" "$ey" "$work/el_busy" 2>/dev/null)
kill "$y1" "$y2"
echo "click to element, idle: ${idle#click_to_element }"
echo "click to element, two busy loops beside: ${busy#click_to_element }"
awk -v i="$(echo "$idle" | field median_ms)" -v b="$(echo "$busy" | field median_ms)" \
  -v ip="$(echo "$idle" | field p99_ms)" -v bp="$(echo "$busy" | field p99_ms)" \
  'BEGIN {if (i > 0 && ip > 0) printf "click to element under load vs idle: median %.1fx, p99 %.1fx\n", b/i, bp/ip}'

# Locator checks per click, on their own: the second of two entries labelled
# alike in a GTK form (the small form every other figure is held against), a
# row of a GTK list of 2,000 rows, and a cell of a GTK table of 100,000 rows x
# 3 columns, idle and beside two busy loops. The checks are bounded at 300 ms
# from the click.
locate() { # LABEL COUNT X Y
  "$bench" locate "$2" "$3" "$4" 2>/dev/null >"$work/locate"
  sed "s/^locate /locator checks, $1: /" "$work/locate"
  local p99 verified
  p99=$(field p99_ms <"$work/locate")
  verified=$(grep -c 'matches=1$' "$work/locate")
  if [ -n "${form_p99:-}" ]; then
    awk -v p="$p99" -v f="$form_p99" -v v="$verified" 'BEGIN {printf "  -> p99 %.2fx the form entry'"'"'s, %.2fx the 300 ms bound; %d verified\n", p/f, p/300, v}'
  else
    form_p99=$p99
  fi
}
zenity --forms --title=Formulario --text=Cadastro --add-entry=Nome --add-entry=Nome >/dev/null 2>&1 &
desktop_pids+=($!)
wait_for_window Formulario >/dev/null
read -r fx fy < <(/usr/bin/python3 "$here/tests/e2e/query_locator.py" Formulario type:Edit | sed -n 3p)
locate "form entry" 50 "$fx" "$fy"
seq 1 2000 | zenity --list --title=Lista --column=Item --width=400 --height=600 >/dev/null 2>&1 &
desktop_pids+=($!)
wait_for_window Lista >/dev/null
# zenity reads its rows while it shows them: the list counts once all are in.
for _ in $(seq 600); do
  [ "$(/usr/bin/python3 "$here/tests/e2e/table_rows.py" Lista 2>/dev/null)" = 2000 ] && break
  sleep 0.1
done
read -r lx ly < <(element_center 3 "table cell")
locate "cell of a 2,000-row list" 30 "$lx" "$ly"

/usr/bin/python3 "$here/tests/e2e/big_table.py" 100000 >"$work/table" 2>&1 &
desktop_pids+=($!)
for _ in $(seq 600); do grep -q ready "$work/table" && break; sleep 0.1; done
read -r tx ty < <(element_center "Cliente 3" "table cell")
locate "cell of a 100,000-row table, idle" 30 "$tx" "$ty"
read -r bx by < <(element_center Editar "push button")
locate "button beside the 100,000-row table" 30 "$bx" "$by"
yes > /dev/null & y1=$!
yes > /dev/null & y2=$!
locate "cell of a 100,000-row table, two busy loops beside" 30 "$tx" "$ty"
kill "$y1" "$y2"
