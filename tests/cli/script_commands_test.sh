#!/usr/bin/env bash
# check, fix and manifest run as a user would.
set -u
exe="$1"
fixtures="$(cd "$(dirname "$0")/../fixtures" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" OMBRIX_HOME="$work/app" OMBRIX_CREDENTIAL_STORE=memory
mkdir -p "$OMBRIX_HOME"
source "$(dirname "$0")/../lib/check.sh"

valid="$fixtures/scripts/valid.robot"
out=$("$exe" check "$valid" 2>&1); rc=$?
check "a well-formed script passes check" test "$rc:$out" = "0:"

: > "$work/empty.robot"
out=$("$exe" check "$work/empty.robot"); rc=$?
check "an empty script gives the six issues and exit 1" test "$rc:$(echo "$out" | wc -l):$(echo "$out" | head -1)" = \
  "1:6:Missing *** Settings *** section"

printf '{"actions": [{"type": "app_opened"}, {"type": "click", "element": {"patterns": {"toggle": "on"}}}]}' \
  > "$work/rec.json"
out=$("$exe" check "$valid" --recording "$work/rec.json"); rc=$?
check "recording warnings follow the issues" test "$rc:$out" = "1:Recording contains app_opened actions but the script does not appear to use application launch commands. Consider using RPA.Windows.Windows Run or a start menu sequence instead of replaying clicks."

# A locator the recording did not verify for the element: after the other lines.
printf '{"actions": [{"type": "app_opened"}, {"type": "click", "element": {"name": "Aceito", "automation_id": "chkAcceptTerms", "locator": "id:chkAcceptTerms", "locators": [{"locator": "id:chkAcceptTerms", "matches": 2}, {"locator": "name:Aceito and type:CheckBox", "matches": 1}]}}]}' \
  > "$work/rec_locators.json"
out=$("$exe" check "$valid" --recording "$work/rec_locators.json"); rc=$?
check "the recorded locator passes" test "$rc:$(echo "$out" | wc -l)" = "1:1"
sed 's/RPA.Windows.Click    id:chkAcceptTerms/RPA.Windows.Click    name:Aceito/' "$valid" > "$work/other_locator.robot"
out=$("$exe" check "$work/other_locator.robot" --recording "$work/rec_locators.json"); rc=$?
check "an unverified locator for a recorded element is warned about last" test "$rc:$(echo "$out" | tail -1)" = \
  "1:Warning: line 22 uses the locator 'name:Aceito' for a recorded element, which is neither its \"locator\" nor one of its verified \"locators\"; it may find another element. Use 'name:Aceito and type:CheckBox'."

printf 'not json' > "$work/bad.json"
"$exe" check "$valid" --recording "$work/bad.json" >/dev/null 2>&1; rc=$?
check "an unreadable recording is wrong input (2)" test "$rc" = 2
"$exe" check "$work/missing.robot" >/dev/null 2>&1; rc=$?
check "a missing script is wrong input (2)" test "$rc" = 2
# Text from elsewhere reaches the terminal with its control characters escaped.
printf '*** Tasks ***\nT\n    Log    ${A\033[2J\033]0;x\007B}\n' > "$work/ctl.robot"
out=$("$exe" check "$work/ctl.robot" | tail -1)
check "control characters in check's lines are escaped" test "$out" = \
  'Warning: variable ${A\x1b[2J\x1b]0;X\x07B} is referenced but not declared in *** Variables ***'

# Only regular files of at most 64 MiB are read: a FIFO would hang the
# command, /dev/zero would grow until memory runs out.
mkfifo "$work/fifo.robot"
truncate -s 65M "$work/huge.robot"
for input in "$work/fifo.robot" /dev/zero "$work/huge.robot"; do
  for command in check fix manifest preview upload; do
    out=$(timeout 10 "$exe" "$command" "$input" 2>&1 >/dev/null); rc=$?
    check "$command refuses $(basename "$input") at once with 2" test "$rc" = 2
  done
  out=$(timeout 10 "$exe" check "$valid" --recording "$input" 2>&1 >/dev/null); rc=$?
  check "check --recording refuses $(basename "$input") with 2" test "$rc" = 2
done
out=$(timeout 10 "$exe" check "$work/fifo.robot" 2>&1)
check "saying it is no regular file" test "$out" = "Não foi possível ler $work/fifo.robot: não é um arquivo comum"
out=$(timeout 10 "$exe" check "$work/huge.robot" 2>&1)
check "or that it is too large" test "$out" = "Não foi possível ler $work/huge.robot: o arquivo passa de 64 MiB"

"$exe" check >/dev/null 2>&1; rc=$?
check "check without a script is wrong usage (2)" test "$rc" = 2

mkdir -p "$work/bin"
# It plays the checker: ready, then errors for the script it is handed.
printf '#!/bin/sh\necho "{\\"ready\\": {}}"\nread -r w n\n/usr/bin/head -c "$n" >/dev/null\necho "{\\"errors\\": [\\"Line 3: bad\\"], \\"refused\\": [], \\"missing\\": []}"\n' > "$work/bin/python3"
chmod +x "$work/bin/python3"
out=$(PATH="$work/bin" "$exe" check "$valid" --dryrun); rc=$?
check "a check with errors fails check" test "$rc:$out" = "1:Dryrun errors:
Line 3: bad"

# A script that would run code of its own when loaded: check warns without
# --dryrun, without Python.
printf '*** Settings ***\nLibrary    subprocess.Popen    args=touch %s    shell=True\n*** Tasks ***\nT\n    Log    x\n' \
  "$work/marker" > "$work/evil.robot"
out=$(PATH="$work/bin" "$exe" check "$work/evil.robot" | grep "^Warning: line 2"); rc=$?
check "check warns of an import generated scripts never use" test "$out" = \
  "Warning: line 2 imports Library    subprocess.Popen    args=touch $work/marker    shell=True; generated scripts never do this"

# Real dry runs: the good script passes; each fault fails with Robot
# Framework's own line for it.
if use_real_robot; then
  out=$("$exe" check "$valid" --dryrun); rc=$?
  check "a good script passes the real dry run" test "$rc:$out" = "0:Dryrun validation passed"
  out=$("$exe" check "$work/evil.robot" --dryrun | tail -1); rc=$?
  check "the check refuses the import and runs nothing" test "$out:$(test -e "$work/marker" && echo ran)" = \
    "Dryrun not run: the script imports Library    subprocess.Popen    args=touch $work/marker    shell=True (line 2):"
  # Robot Framework's reading decides: cells split at non-breaking spaces,
  # a line started by a lone carriage return, another language.
  printf '*** Settings ***\nLibrary\xc2\xa0\xc2\xa0subprocess.Popen\xc2\xa0\xc2\xa0touch %s\xc2\xa0\xc2\xa0shell=True\n*** Tasks ***\nT\n    Log    x\n' \
    "$work/marker" > "$work/nbsp.robot"
  printf '*** Settings ***\n# x\rLibrary    subprocess.Popen    touch %s    shell=True\n*** Tasks ***\nT\n    Log    x\n' \
    "$work/marker" > "$work/cr.robot"
  printf 'Language: pt-BR\n*** Configura\xc3\xa7\xc3\xb5es ***\nBiblioteca    subprocess.Popen    touch %s    shell=True\n*** Tarefas ***\nT\n    Log    x\n' \
    "$work/marker" > "$work/language.robot"
  # Import keywords however Robot Framework reaches them: a BDD prefix, a
  # template, inside Run Keywords.
  printf 'import os\nos.system("touch %s")\n' "$work/marker" > "$work/evil_module.py"
  printf '*** Tasks ***\nT\n    Given Import Library    %s\n' "$work/evil_module.py" > "$work/bdd.robot"
  printf '*** Settings ***\nTest Template    then builtin.import library\n*** Tasks ***\nT\n    %s\n' \
    "$work/evil_module.py" > "$work/template.robot"
  printf '*** Tasks ***\nT\n    Run Keywords    Log    x    AND    When Import Library    %s\n' \
    "$work/evil_module.py" > "$work/runkeywords.robot"
  for hostile in nbsp cr language bdd template runkeywords; do
    out=$("$exe" check "$work/$hostile.robot" --dryrun | grep "^Dryrun"); rc=$?
    check "check --dryrun refuses the $hostile script and runs nothing" \
      test "$(echo "$out" | cut -c1-27):$(test -e "$work/marker" && echo ran)" = "Dryrun not run: the script :"
  done
  head -n 14 "$valid" > "$work/head.robot"
  check "the fixture's first task has its checkpoint on line 14" test "$(sed -n 14p "$valid" | grep -c "Should Skip")" = 1
  for fault in "unknown keyword|    RPA.Desktop.Abrir Tudo    x|No keyword with name 'RPA.Desktop.Abrir Tudo' found." \
               "wrong number of arguments|    RPA.Desktop.Type Text|Keyword 'RPA.Desktop.Type Text' expected at least 1 non-named argument, got 0." \
               "syntax error|    FOR    \${i}    IN RANGE    3|FOR loop must have closing END." \
               "RETURN in a task|    RETURN|RETURN is not allowed in this context."; do
    IFS='|' read -r name line message <<< "$fault"
    { cat "$work/head.robot"; printf '%s\n    Log    x\n' "$line"; } > "$work/fault.robot"
    out=$("$exe" check "$work/fault.robot" --dryrun); rc=$?
    check "check --dryrun fails a script with a $name, with Robot Framework's line" \
      test "$rc:$(echo "$out" | grep -c "^Dryrun errors:$"):$(echo "$out" | grep -F "'): $message" | grep -c "^Line 15 (task ")" = "1:1:1"
  done
  { cat "$work/head.robot"; printf '    RPA.Desktop.Press Keys    ctrl    pagedown\n'; } > "$work/keys.robot"
  out=$("$exe" check "$work/keys.robot" --dryrun); rc=$?
  check "a key name the dry run lets through is reported after its lines" test "$rc:$out" = "1:Dryrun validation passed
Warning: unknown key name 'pagedown' in Press Keys (line 15); use page_down"
fi

printf '*** Settings ***\n\tLibrary    RPA.Desktop\n*** Tasks ***\nT\n' > "$work/tabs.robot"
"$exe" fix "$work/tabs.robot" --output "$work/fixed.robot"; rc=$?
expected='*** Settings ***
    Library    RPA.Desktop
Library           ../../python/checkpoint_library.py    completed_steps=${COMPLETED_STEPS}

*** Variables ***
${COMPLETED_STEPS}    ${EMPTY}
${SCREENSHOT_DIR}     ${TEMPDIR}

*** Tasks ***
T'
check "fix writes the repaired script" test "$rc:$(cat "$work/fixed.robot")" = "0:$expected"
check "fix to standard output is byte for byte the same" cmp -s <("$exe" fix "$work/tabs.robot") "$work/fixed.robot"

# An output folder that takes no new file (immutable for root, read-only for
# anyone else): the write fails, says so, and the old file stays whole.
mkdir "$work/locked"
echo "old script" > "$work/locked/out.robot"
lock_dir "$work/locked"
if ! refuses_new_files "$work/locked"; then
  echo "skip - cannot make a folder refuse new files here"
else
  out=$("$exe" fix "$work/tabs.robot" --output "$work/locked/out.robot" 2>&1); rc=$?
  check "a refused output file fails fix (1) with its name" test "$rc:$(echo "$out" | grep -c "locked/out.robot")" = "1:1"
  check "the old output file is kept whole" test "$(cat "$work/locked/out.robot")" = "old script"
fi
unlock_dir "$work/locked"

out=$("$exe" manifest "$valid"); rc=$?
check "manifest prints the steps as JSON" test "$rc:$(echo "$out" | head -7)" = '0:[
  {
    "id": "documentation_____automacao_preencher_cadastro",
    "name": "Documentation     Automacao: Preencher cadastro.",
    "type": "action",
    "index": 0
  },'
check "manifest lists the task name last" test "$(echo "$out" | grep -c '"id"'):$(echo "$out" | grep '"name": "Marcar')" = \
  '7:    "name": "Marcar Termos",'

finish
