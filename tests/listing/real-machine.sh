#!/bin/sh
# Runs the listing scripts against this machine's own lsblk: each must end
# with status 0, print whole pairs of an existing block device and a label,
# and never offer the disk under "/" (found here another way, with findmnt
# and an inverse lsblk walk). Exit 77: no lsblk, nothing to check.
# Usage: real-machine.sh DATA_DIR
set -u
data=${1:?usage: real-machine.sh DATA_DIR}
command -v lsblk >/dev/null 2>&1 || { echo "no lsblk on this machine: skipped"; exit 77; }

rootdisks=""
src=$(findmnt -n -v -o SOURCE / 2>/dev/null) || src=""
if [ -b "$src" ]; then
	rootdisks=$(lsblk -n -s -r -o PATH,TYPE "$src" | awk '$2 == "disk" { print $1 }')
fi
echo "disk(s) under /: ${rootdisks:-(none found: / is not on a block device)}"

fail=0
for cmd in listUsb "listUsb all" listDvdDrive; do
	# shellcheck disable=SC2086 # "listUsb all" is a command and its argument
	out=$("$data/"$cmd 2>&1)
	status=$?
	echo "--- $cmd: status $status"
	[ -n "$out" ] && printf '%s\n' "$out"
	[ "$status" -eq 0 ] || { echo "FAIL: $cmd ended with status $status"; fail=1; }
	[ -n "$out" ] || continue
	if ! printf '%s\n' "$out" | awk 'NR % 2 && !/^\/dev\// { exit 1 } !(NR % 2) && $0 == "" { exit 1 } END { exit NR % 2 }'; then
		echo "FAIL: $cmd did not print pairs of a device path and a label"
		fail=1
	fi
	ids=$(printf '%s\n' "$out" | awk 'NR % 2')
	for id in $ids; do
		[ -b "$id" ] || { echo "FAIL: $cmd listed $id, not a block device"; fail=1; }
		for d in $rootdisks; do
			[ "$id" -ef "$d" ] && { echo "FAIL: $cmd offered $id, the disk under / ($d)"; fail=1; }
		done
	done
done
exit $fail
