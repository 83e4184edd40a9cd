# Quillon: the awk of both listing scripts, run as
#   awk -v list=usb -v all=0|1 -f listing.awk    (listUsb)
#   awk -v list=dvd -f listing.awk               (listDvdDrive)
# Input: the lines of `lsblk -n -b -P -o ...` (standard error merged), then an
# empty line and lsblk's exit status, which the script appends: awk reads
# lsblk's output while lsblk still runs.
# listDvdDrive's output is awk's: two lines per drive (path, label); when
# lsblk failed, the reason on standard error and exit status 1.
# listUsb's goes on to the script's shell: lsblk's status on the first line;
# when it is not 0, lsblk's first line (the reason) and nothing else; else
# three lines per disk picked (kernel name, path, label), then an empty line
# that marks the list as whole.
# Names, paths and labels let through hold no line break.
# Run with LC_ALL=C: awk then works on bytes, so escapes decode to the very
# bytes and sizes print with a decimal point whatever the user's language.
# Copyright (C) Quillon contributors. GPL-3.0-or-later.

BEGIN {
	for (i = 1; i < 256; i++) {
		c = sprintf("%c", i)
		chr[sprintf("%02x", i)] = c
		ord[c] = i
	}
}

# lsblk -P writes ", \, `, $ and every non-printable byte as \xNN.
function unescape(s,   r, i, h) {
	r = ""
	while ((i = index(s, "\\x")) > 0) {
		h = tolower(substr(s, i + 2, 2))
		if (h ~ /^[0-9a-f][0-9a-f]$/) {
			r = r substr(s, 1, i - 1) chr[h]
			s = substr(s, i + 4)
		} else {
			r = r substr(s, 1, i + 1)
			s = substr(s, i + 2)
		}
	}
	return r s
}

# Fills f[COLUMN] with the unescaped values of one line.
function parse(line,   kv, e) {
	split("", f)
	while (match(line, /[A-Z:_-]+="[^"]*"/)) {
		kv = substr(line, RSTART, RLENGTH)
		e = index(kv, "=")
		f[substr(kv, 1, e - 1)] = unescape(substr(kv, e + 2, length(kv) - e - 2))
		line = substr(line, RSTART + RLENGTH)
	}
}

function utf8ok(s,   i, n, c, k) {
	if (s !~ /[\200-\377]/) return 1
	n = length(s)
	for (i = 1; i <= n; i++) {
		c = ord[substr(s, i, 1)]
		if (c < 128) continue
		if (c >= 194 && c <= 223) k = 1
		else if (c >= 224 && c <= 239) k = 2
		else if (c >= 240 && c <= 244) k = 3
		else return 0
		for (; k > 0; k--) {
			i++
			c = ord[substr(s, i, 1)]
			if (c < 128 || c > 191) return 0
		}
	}
	return 1
}

function clean(s) {
	gsub(/[\001-\037\177]/, " ", s)
	gsub(/  +/, " ", s)
	sub(/^ /, "", s)
	sub(/ $/, "", s)
	return s
}

# Vendor and model as a person reads them, or `fallback` when both say nothing.
function deviceName(vendor, model, fallback,   v, mo, name) {
	v = clean(vendor); mo = clean(model)
	# "ATA" and PCI vendor numbers say nothing to a person.
	if (v == "ATA" || v ~ /^0x[0-9a-fA-F]+$/) v = ""
	if (v != "" && index(mo, v) == 1) v = ""
	name = clean(v " " mo)
	if (name == "") name = fallback
	if (!utf8ok(name)) gsub(/[\200-\377]/, "?", name)
	return name
}

# A line break in a path would shift every following pair.
function usablePath(p) {
	return p != "" && p !~ /[\001-\037\177]/
}

BEGIN {
	# Mounted here, a disk is part of the running system.
	split("/ /boot /boot/efi /efi /usr [SWAP]", m, " ")
	for (i in m) sysmount[m[i]] = 1
}

# Keeps the device of one line of lsblk's, in lsblk's order, and marks the
# devices mounted where the running system lives.
function takeDevice(line,   k, j) {
	parse(line)
	if (f["KNAME"] == "") return
	n++
	kn[n] = f["KNAME"]; pk[n] = f["PKNAME"]; path[n] = f["PATH"]
	type[n] = f["TYPE"]; tran[n] = f["TRAN"]; rm[n] = f["RM"]
	hp[n] = f["HOTPLUG"]; size[n] = f["SIZE"]; vendor[n] = f["VENDOR"]
	model[n] = f["MODEL"]; ro[n] = f["RO"]
	k = split(f["MOUNTPOINTS"], mp, "\n")
	for (j = 1; j <= k; j++)
		if (mp[j] in sysmount) sys[kn[n]] = 1
}

# What listUsb lists.

function human(b) {
	if (b >= 1099511627776) return sprintf("%.1f TiB", b / 1099511627776)
	if (b >= 1073741824) return sprintf("%.1f GiB", b / 1073741824)
	return sprintf("%.1f MiB", b / 1048576)
}

function kind(tran, kname, rm) {
	if (tran == "usb") return "USB disk"
	if (tran == "nvme" || kname ~ /^nvme/) return "NVMe disk"
	if (tran == "mmc" || kname ~ /^mmcblk/) return "SD/MMC card"
	if (tran == "sata" || tran == "ata") return "SATA disk"
	if (tran == "virtio" || kname ~ /^vd/) return "Virtual disk"
	if (rm == "1") return "Removable disk"
	return "Disk"
}

function printDisks(   i, changed, usb, label) {
	# A device with several parents (RAID, LVM over two disks) appears once
	# under each of them, so marking every parent row reaches every disk.
	do {
		changed = 0
		for (i = 1; i <= n; i++)
			if ((kn[i] in sys) && pk[i] != "" && !(pk[i] in sys)) {
				sys[pk[i]] = 1
				changed = 1
			}
	} while (changed)

	for (i = 1; i <= n; i++) {
		if (type[i] != "disk") continue
		if ((kn[i] in sys) || ro[i] == "1" || size[i] + 0 == 0) continue
		if (kn[i] ~ /^z?ram[0-9]/) continue
		# The kernel name is looked up below /sys: a plain name or nothing.
		if (!usablePath(path[i]) || kn[i] !~ /^[A-Za-z0-9_.:!+-]+$/) continue
		usb = tran[i] == "usb" || (rm[i] == "1" && hp[i] == "1")
		if (!usb && !all) continue

		# The window rebuilds this label in the user's language from its
		# parts (gui/DeviceLabel.cpp): keep its shape, its kinds and units.
		label = deviceName(vendor[i], model[i], kind(tran[i], kn[i], rm[i])) \
			" \342\200\224 " human(size[i] + 0) " (" path[i] ")"
		# The installer window recognises this start and warns harder.
		if (!usb) label = "Internal disk: " label
		print kn[i]
		print path[i]
		print label
	}
}

# What listDvdDrive lists.

function printDrives(   i, p) {
	for (i = 1; i <= n; i++) {
		if (type[i] != "rom") continue
		p = path[i]
		if (!usablePath(p)) continue
		print p
		print deviceName(vendor[i], model[i], "Optical drive") " (" p ")"
	}
}

# Each line is taken once the next one has come: the last is lsblk's status.
NR == 1 { first = $0 }
NR > 1 { takeDevice(held) }
{ held = $0 }

END {
	if (list == "dvd") {
		if (held != "0") {
			print "listDvdDrive: cannot list drives: " \
				(NR > 1 && first != "" ? first : "lsblk exited with status " held) > "/dev/stderr"
			exit 1
		}
		printDrives()
	} else if (list == "usb") {
		print held
		if (held != "0") {
			print (NR > 1 ? first : "")
			exit
		}
		printDisks()
		print ""
	} else
		exit 2
}
