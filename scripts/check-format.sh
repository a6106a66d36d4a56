#!/usr/bin/env bash
# Checks that the C++ sources follow the committed .clang-format and lists the ones that do not.
#
#   bash scripts/check-format.sh          # check; exits 1 when a file is not formatted
#   bash scripts/check-format.sh --fix    # format those files in place
#
# The files are the *.cpp and *.h under src/, tests/, tools/, bench/, assets/ and fuzz/ that git
# knows of (tracked, or new and not ignored), so build folders never count; outside a git
# checkout they are found with find. CI formats with Debian 12's clang-format, version 14;
# another version may lay out a few lines differently. CLANG_FORMAT=path picks the binary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd -P)"
cd "$root"

usage() { sed -n '2,5s/^# \{0,1\}//p' "$0"; }
fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  -h | --help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac

clang_format="${CLANG_FORMAT:-}"
if [ -z "$clang_format" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then clang_format="$candidate"; break; fi
  done
fi
if [ -z "$clang_format" ] || ! command -v "$clang_format" >/dev/null; then
  echo "clang-format is not installed (Debian package clang-format; bash scripts/setup.sh installs it)." >&2
  exit 2
fi
if [ ! -f .clang-format ]; then
  # Without it clang-format quietly falls back to its own style.
  echo "No .clang-format in $root." >&2
  exit 2
fi
version="$("$clang_format" --version | sed -n 's/.*version \([0-9][0-9.]*\).*/\1/p')"
if [ "${version%%.*}" != 14 ]; then
  echo "Note: this is clang-format ${version:-of unknown version}; CI uses 14, which may lay out some lines differently." >&2
fi

folders=(src tests tools bench assets fuzz)
files=()
if [ "$(git rev-parse --show-toplevel 2>/dev/null || true)" = "$root" ]; then
  patterns=()
  for folder in "${folders[@]}"; do patterns+=("$folder/*.cpp" "$folder/*.h"); done
  while IFS= read -r -d '' file; do
    # Tracked files deleted in the working tree are still listed by git.
    [ -f "$file" ] && files+=("$file")
  done < <(git ls-files -z --cached --others --exclude-standard -- "${patterns[@]}" | sort -zu)
else
  existing=()
  for folder in "${folders[@]}"; do [ -d "$folder" ] && existing+=("$folder"); done
  if ((${#existing[@]})); then
    while IFS= read -r -d '' file; do files+=("$file"); done \
      < <(find "${existing[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
  fi
fi
if ((${#files[@]} == 0)); then
  echo "No C++ sources found under ${folders[*]}." >&2
  exit 2
fi

# One run over every file; the names of the unformatted ones come from its diagnostics.
status=0
output="$(printf '%s\0' "${files[@]}" | xargs -0 "$clang_format" --dry-run --Werror 2>&1)" || status=$?
unformatted=()
while IFS= read -r file; do
  [ -n "$file" ] && unformatted+=("$file")
done < <(printf '%s\n' "$output" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | awk '!seen[$0]++')

if ((status != 0 && ${#unformatted[@]} == 0)); then
  # clang-format failed for a reason other than formatting (a bad .clang-format, say).
  printf '%s\n' "$output" | awk '!seen[$0]++' | head -n 40 >&2
  echo "clang-format failed (exit $status)." >&2
  exit 2
fi

if ((${#unformatted[@]} == 0)); then
  echo "Formatting: all ${#files[@]} C++ files follow .clang-format."
  exit 0
fi

if ((fix)); then
  "$clang_format" -i "${unformatted[@]}"
  echo "Formatted ${#unformatted[@]} file(s) with clang-format $version:"
  printf '  %s\n' "${unformatted[@]}"
  exit 0
fi

echo "Formatting: ${#unformatted[@]} of ${#files[@]} C++ files do not follow .clang-format:"
printf '  %s\n' "${unformatted[@]}"
echo "Fix one with 'clang-format -i FILE', or all of them with 'bash scripts/check-format.sh --fix'."
exit 1
