#!/usr/bin/env bash
# A full disk: tervane's message names the cause, the exit code is 3, and no
# file is left behind. The disk is a 64 KiB tmpfs mounted in a mount
# namespace of this test's own (unshare), so no privilege is needed where
# user namespaces are allowed; where they are not, the test is skipped.
# usage: disk_full_check.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/full"

if ! unshare -rm true 2>/dev/null; then
  echo "skipped: no mount namespace (unshare -rm) on this machine"
  exit 77
fi

"$bin/tervane-demo-images" chart "$work/chart.png" >/dev/null
# 3000 x 2000 RGB uncompressed is 18 MB: far more than the disk holds.
set +e
unshare -rm sh -c '
  mount -t tmpfs -o size=64k tmpfs "$1/full" || exit 99
  "$2/tervane" resize "$1/chart.png" -o "$1/full/big.tif" --width 200% --compression none -q \
    2>"$1/stderr"
  code=$?
  ls -A "$1/full" > "$1/left"
  exit $code' sh "$work" "$bin"
code=$?
set -e
if [ "$code" = 99 ]; then echo "skipped: tmpfs cannot be mounted here"; exit 77; fi

status=0
[ "$code" = 3 ] || { echo "exit $code, not 3"; status=1; }
grep -q "the disk is full (ENOSPC: No space left on device)" "$work/stderr" ||
  { echo "no cause named:"; cat "$work/stderr"; status=1; }
[ ! -s "$work/left" ] || { echo "left behind:"; cat "$work/left"; status=1; }
[ $status = 0 ] && echo "a full disk is named as the cause"
exit $status
