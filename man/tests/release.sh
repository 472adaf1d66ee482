#!/bin/sh
# release.sh page PAGE VERSION SUITE...  checks one configured manual page:
#   its .TH line names the release, its SEE ALSO names every other program
#   of the suite, and man renders it without a warning (exit 77, a skip,
#   when man is absent and all else holds).
# release.sh program PATH VERSION PAGE  checks one built program: --help and
#   --version answer on standard output with exit 0, ./--help is a file like
#   any other, and the program has its page.
set -u
fail() { printf '%s\n' "$*"; failed=1; }
failed=0
what=$1
shift
case $what in
page)
  page=$1 version=$2
  shift 2
  name=$(basename "$page" .1)
  th=$(sed -n '1{/^\.TH /p;}' "$page")
  case $th in
    *"\"hcstack $version\""*) ;;
    *) fail "$page: .TH line does not name hcstack $version: $th" ;;
  esac
  seealso=$(sed -n '/^\.SH "SEE ALSO"/,/^\.SH [^"]/p' "$page")
  for program in "$@"; do
    [ "$program" = "$name" ] && continue
    printf '%s\n' "$seealso" | grep -qx "\.BR $program (1),\{0,1\}" ||
      fail "$page: SEE ALSO does not name $program(1)"
  done
  [ $failed = 0 ] || exit 1
  command -v man >/dev/null || exit 77
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "$out"
  ;;
program)
  path=$1 version=$2 page=$3
  name=$(basename "$path")
  dir=$(mktemp -d "${TMPDIR:-/tmp}/release.XXXXXX") || exit 1
  trap 'rm -rf "$dir"' EXIT
  cd "$dir" || exit 1
  out=$("$path" --version 2>err) || fail "$name --version: exit $?"
  [ "$out" = "$name $version" ] || fail "$name --version printed \"$out\""
  [ -s err ] && fail "$name --version wrote to standard error: $(cat err)"
  out=$("$path" --help 2>err) || fail "$name --help: exit $?"
  case $out in
    "Usage: $name "*) ;;
    *) fail "$name --help does not begin with \"Usage: $name\": $out" ;;
  esac
  [ -s err ] && fail "$name --help wrote to standard error: $(cat err)"
  "$path" ./--help >out 2>err
  status=$?
  [ $status = 1 ] || fail "$name ./--help: exit $status, not 1 for a missing file"
  grep -q "^$name: \./--help: " err || fail "$name ./--help: no diagnostic naming the file: $(cat err)"
  [ -f "$page" ] || fail "$name has no manual page $page"
  ;;
*)
  fail "release.sh: no such check: $what"
  ;;
esac
exit $failed
