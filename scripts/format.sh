#!/usr/bin/env bash
# Formats every C++ file of the project with .clang-format; with --check, changes nothing and fails when a
# file differs. Pinned to Debian 12's clang-format 14, since other versions format some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
required_major=14
format=$(command -v "clang-format-$required_major" || command -v clang-format || true)
if [ -z "$format" ] || ! "$format" --version | grep -q "version $required_major\."; then
  echo "format: clang-format $required_major is needed (Debian package clang-format)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.cpp.in')
if [ "${1:-}" = "--check" ]; then
  "$format" --dry-run --Werror "${files[@]}"
else
  "$format" -i "${files[@]}"
fi
