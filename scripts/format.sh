#!/usr/bin/env bash
# The repository's C++ sources against .clang-format.
#
#   scripts/format.sh --check [path...]   lists the files that differ, exits 1 if any does (default)
#   scripts/format.sh --fix [path...]     rewrites them in place
#
# Without paths every C++ file git knows of (tracked or new, ignored ones excepted) is taken; build
# folders never are, whatever their name.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=check
paths=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check) mode=check; shift ;;
    --fix) mode=fix; shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "scripts/format.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
    *) paths+=("$1"); shift ;;
  esac
done

command -v clang-format >/dev/null || { echo "scripts/format.sh: clang-format is missing (scripts/deps.sh installs it)" >&2; exit 2; }

files=()
while IFS= read -r -d '' f; do
  case "$f" in build/* | build-* | */build/*) continue ;; esac
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files -z --cached --others --exclude-standard -- "${paths[@]}" |
         grep -zE '\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl|ipp)$' || true)

if [ ${#files[@]} -eq 0 ]; then echo "scripts/format.sh: no C++ files"; exit 0; fi

if [ $mode = fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 32 clang-format -i --style=file
  echo "scripts/format.sh: formatted ${#files[@]} files"
  exit 0
fi

differ=()
while IFS= read -r f; do differ+=("$f"); done < <(
  printf '%s\0' "${files[@]}" |
    xargs -0 -P "$(nproc)" -I{} sh -c 'clang-format --style=file --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' _ {} |
    sort)
if [ ${#differ[@]} -ne 0 ]; then
  printf '%s\n' "${differ[@]}"
  echo "scripts/format.sh: ${#differ[@]} of ${#files[@]} files differ from .clang-format (scripts/format.sh --fix)" >&2
  exit 1
fi
echo "scripts/format.sh: ${#files[@]} files match .clang-format"
