#!/bin/sh
# Runs every row of "cases" against the recorded machines, through the
# stand-in lsblk, under each POSIX shell and each awk found here, and
# compares the exact output and exit status.
# Usage: run-cases.sh DATA_DIR (the folder holding listUsb and listDvdDrive)
set -u
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "${1:?usage: run-cases.sh DATA_DIR}" && pwd)
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C.UTF-8   # a user's UTF-8 locale: the scripts must not depend on it

# The harness itself must refuse a call it has no recording for.
if QUILLON_LSBLK_MACHINE=$here/machines/laptop "$here/bin/lsblk" -d -n -o NAME >/dev/null 2>&1; then
	echo "FAIL: the stand-in lsblk accepted an unknown option set"
	exit 1
fi

shells="exec"
for s in dash "bash --posix" "busybox sh"; do
	# shellcheck disable=SC2086 # "bash --posix" is two words
	set -- $s
	command -v "$1" >/dev/null 2>&1 && shells="$shells:$(command -v "$1")${2:+ $2}${3:+ $3}"
done
awks=""
for a in mawk gawk original-awk busybox; do
	p=$(command -v "$a" 2>/dev/null) || continue
	mkdir "$tmp/$a" && ln -s "$p" "$tmp/$a/awk"
	awks="$awks $a"
done
[ -n "$awks" ] || { echo "FAIL: no awk found"; exit 1; }

# A stand-in /sys and /dev for each machine (QUILLON_LISTING_ROOT), from its
# "udev" file: "seq KNAME N" (sysfs diskseq, and the device), "dev KNAME"
# (the device alone), "link NAME KNAME" (/dev/disk/NAME -> ../../KNAME).
# Without the file, a machine without udev: the kernel's names are all there
# is, whatever this machine's own /sys and /dev hold.
for m in "$here"/machines/*/; do
	m=${m%/}
	r=$tmp/root/${m##*/}
	mkdir -p "$r/dev" "$r/sys/class/block"
	[ -f "$m/udev" ] || continue
	while read -r what name target; do
		case $what in
		seq)
			mkdir -p "$r/sys/class/block/$name"
			echo "$target" >"$r/sys/class/block/$name/diskseq"
			: >"$r/dev/$name" ;;
		dev) : >"$r/dev/$name" ;;
		link)
			mkdir -p "$r/dev/disk/${name%/*}"
			ln -s "../../$target" "$r/dev/disk/$name" ;;
		'' | '#'*) ;;
		*) echo "FAIL: $m/udev: unknown line: $what"; exit 1 ;;
		esac
	done <"$m/udev"
done

fails=0 runs=0
while read -r machine script args status expected; do
	case $machine in ''|'#'*) continue ;; esac
	if [ "$args" = - ]; then args=; else args=$(printf '%s' "$args" | tr , ' '); fi
	want=$(cat "$here/expected/$expected"; echo "status=$status")
	for a in $awks; do
		case $machine in
		no-lsblk) path=$tmp/$a ;;
		awk-fails | awk-stops) path=$here/$machine:$here/bin:$PATH ;;
		*) path=$here/bin:$tmp/$a:$PATH ;;
		esac
		oldifs=$IFS; IFS=:
		for sh in $shells; do
			IFS=$oldifs
			[ "$sh" = exec ] && sh=
			# busybox sh runs its own awk applet, whatever PATH holds.
			case $machine:$sh in awk-*:*busybox*) continue ;; esac
			# Word splitting of $sh and $args is wanted: "bash --posix", "all all".
			# shellcheck disable=SC2086
			got=$(set -f
				QUILLON_LSBLK_MACHINE=$here/machines/$machine PATH=$path \
					QUILLON_LISTING_ROOT=$tmp/root/$machine \
					$sh "$data/$script" $args 2>&1
				echo "status=$?")
			runs=$((runs + 1))
			if [ "$got" != "$want" ]; then
				fails=$((fails + 1))
				echo "FAIL: $machine $script ${args:-(no argument)} [awk=$a shell=${sh:-direct}]"
				printf '%s\n' "$want" >"$tmp/want"
				printf '%s\n' "$got" >"$tmp/got"
				diff -u "$tmp/want" "$tmp/got" | sed 's/^/    /'
			fi
			IFS=:
		done
		IFS=$oldifs
	done
done <"$here/cases"

# Each script needs the awk file beside it, and says so when it is missing.
mkdir "$tmp/alone"
for script in listUsb listDvdDrive; do
	cp "$data/$script" "$tmp/alone/"
	got=$(QUILLON_LSBLK_MACHINE=$here/machines/laptop PATH=$here/bin:$PATH \
		QUILLON_LISTING_ROOT=$tmp/root/laptop "$tmp/alone/$script" 2>&1; echo "status=$?")
	want="$script: cannot read $tmp/alone/listing.awk
status=1"
	runs=$((runs + 1))
	if [ "$got" != "$want" ]; then
		fails=$((fails + 1))
		echo "FAIL: $script without listing.awk: $got"
	fi
done

echo "$runs runs, $fails failed (awks:$awks; shells: $shells)"
[ "$fails" -eq 0 ] && [ "$runs" -gt 0 ]
