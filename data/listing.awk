# Quillon: what both listing scripts share. Reads the lines of
# `lsblk -n -b -P -o ...`; each script adds its own rules after this file.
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
