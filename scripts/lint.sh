#!/usr/bin/env bash
# The fast checks the test command runs first: shellcheck over every shell script (the libraries
# the tests source, *.bash, too) and clang-format (in its dry-run mode, so nothing is changed) over
# every C++ source. Exits non-zero on any finding.
#   scripts/lint.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Every tracked file (every file below the root outside build/ when there is no git checkout).
files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files
  else
    find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||'
  fi
}

shell_scripts=()
cpp_sources=()
while IFS= read -r file; do
  case $file in
    *.cpp | *.h) cpp_sources+=("$file") ;;
    *.sh | *.bash) shell_scripts+=("$file") ;;
    *) head -n 1 "$file" 2>/dev/null | grep -Eq '^#!.*\b(ba)?sh\b' && shell_scripts+=("$file") ;;
  esac
done < <(files)

status=0
shellcheck "${shell_scripts[@]}" || status=1
clang-format --dry-run --Werror "${cpp_sources[@]}" || status=1
if [ "$status" -eq 0 ]; then
  echo "lint: ${#shell_scripts[@]} shell scripts and ${#cpp_sources[@]} C++ sources clean"
fi
exit "$status"
