#!/usr/bin/env bash
# Signs a release build for the update server:
#   scripts/sign-release.sh <secret key> <program file> [version]
# writes <program file>.minisig, whose trusted comment "DravelRVX <version>" is what the bridge checks
# against the manifest's Version. The version defaults to what the program itself reports. Publish the
# file and its .minisig side by side (DownloadFileURL and DownloadFileURL + ".minisig").
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 <secret key> <program file> [version]" >&2
  exit 2
fi
key=$1
program=$2
version=${3:-$("$program" --version | awk '{print $NF}')}
if ! [[ $version =~ ^[0-9]+(\.[0-9]+){3}$ ]]; then
  echo "not a version: '$version'" >&2
  exit 2
fi
minisign -S -s "$key" -m "$program" -t "DravelRVX $version" -c "DravelRVX $version release signature"
echo "signed $program as DravelRVX $version: $program.minisig"
