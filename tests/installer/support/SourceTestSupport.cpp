/*
 * Helpers for tests of installation sources: building an ISO, hashing, file access, running code
 * in a child process and rewriting a UDF image in memory. Sha256 gathers input in a 64-byte buffer
 * that add() fills and block() consumes, and hex() ends the stream. embedFileData relies on the
 * little-endian and CRC helpers to keep the File Entry it changes valid. Failures of the script,
 * of file access or of fork are thrown as std::runtime_error, while listDir returns an empty list
 * for a folder it cannot open.
 */
#include "SourceTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

void makeWindowsIso(const std::string& out, const std::string& options)
{
    int status = 0;
    std::string output =
        runCommand(shellQuote(QUILLON_MAKE_WINDOWS_ISO) + " " + options + " " + shellQuote(out) + " 2>&1", &status);
    if (status != 0)
        throw std::runtime_error("make-windows-iso " + options + " failed:\n" + output);
}

namespace {

// The round constants SHA-256 prescribes, one for each of the 64 rounds in block().
constexpr std::uint32_t k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, since a shift by 32 is undefined; the callers use 2 to 25.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

} // namespace

Sha256::Sha256()
    : h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

// Mixes exactly 64 bytes into h. Words are read big-endian, as SHA-256 demands, whatever the
// machine's byte order.
void Sha256::block(const unsigned char* p)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 | std::uint32_t(p[4 * i + 2]) << 8 |
               p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
        std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's old value before that neighbour
        // is overwritten, and a comes last because t1 and t2 are already computed.
        hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

// Input may come in pieces of any length. 100 bytes into an empty buffer send 64 through block()
// and leave 36 pending.
void Sha256::add(const void* data, std::size_t length)
{
    auto* p = static_cast<const unsigned char*>(data);
    total += length;
    while (length > 0) {
        std::size_t take = std::min(length, sizeof pending - pendingLength);
        std::memcpy(pending + pendingLength, p, take);
        pendingLength += take, p += take, length -= take;
        if (pendingLength == sizeof pending) {
            block(pending);
            pendingLength = 0;
        }
    }
}

// Ends the stream by padding it through add(), which changes the state, so call it once and add
// nothing afterwards.
std::string Sha256::hex()
{
    // Taken before the padding, because add() also counts the padding bytes in total.
    std::uint64_t bits = total * 8;
    unsigned char pad = 0x80;
    add(&pad, 1);
    unsigned char zero = 0;
    // Leaves 8 bytes for the length. A 3-byte message gets 0x80 and 52 zeros; a 60-byte one has no
    // room left, so the zeros complete that block and run on to byte 56 of the next.
    while (pendingLength != 56)
        add(&zero, 1);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    // These 8 bytes fill the buffer to 64, which makes add() run the last block().
    add(length, 8);
    char out[65];
    // Each call writes 8 digits and a terminator, which the next call overwrites; the last
    // terminator takes byte 65.
    for (int i = 0; i < 8; ++i)
        std::snprintf(out + 8 * i, 9, "%08x", h[i]);
    return out;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int runInChild(const std::function<int()>& body)
{
    // Flushed before fork, or the child would inherit buffered output and could print it a second
    // time.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int code = 100;
        try {
            code = body();
        } catch (...) {
            // An exception must not leave the child's branch, or the child would go on running the
            // parent's tests.
            code = 101;
        }
        // _exit skips the exit handlers and static destructors, which belong to the parent.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

std::uint32_t le(const std::string& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    // Starts at the highest byte, so 05 01 gives 1 * 256 + 5 = 261. The cast keeps bytes from 0x80
    // up from being sign-extended.
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

void putLe(std::string& b, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + std::size_t(i)] = char(v >> (8 * i) & 0xff);
}

/// ECMA-167's descriptor CRC: CRC-16/CCITT, polynomial 0x1021, from 0.
std::uint16_t descriptorCrc(const std::string& b, std::size_t at, std::size_t length)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= std::uint16_t(static_cast<unsigned char>(b[at + i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace

// Looks at every 2048-byte block for a File Entry whose extent has this size and could lie at
// dataOffset, and changes the first that fits.
bool embedFileData(std::string& image, std::uint64_t dataOffset, std::uint64_t size)
{
    const std::size_t block = 2048, adArea = 176; // a File Entry's allocation descriptors start at 176 + L_EA
    for (std::size_t fe = 0; fe + block <= image.size(); fe += block) {
        if (le(image, fe, 2) != 261) // File Entry
            continue;
        std::size_t eaLength = le(image, fe + 168, 4), adLength = le(image, fe + 172, 4);
        std::size_t ad = fe + adArea + eaLength;
        // The low three flag bits give the kind of allocation, 0 meaning short descriptors of 8
        // bytes each: a length, then a block position.
        if ((le(image, fe + 34, 2) & 7) != 0 || adLength != 8 || le(image, ad, 4) != size)
            continue; // not one short extent of this length
        // The partition starts where this extent's block, counted from it, would put the data.
        std::uint64_t position = le(image, ad + 4, 4);
        if (dataOffset / block < position)
            continue;
        // With data at byte 614400 (block 300) and position 43, the partition would start at block
        // 257. A start outside 1 to 1024 is taken as a sign that the entry belongs to another
        // file.
        std::uint64_t partitionStart = dataOffset / block - position;
        if (partitionStart == 0 || partitionStart > 1024)
            continue;
        std::string data = image.substr(dataOffset, size);
        // The data has to fit in the rest of the entry's block: at most 2048 - 176 = 1872 bytes
        // without extended attributes. Nothing has been changed when this returns false.
        if (ad + size > fe + block)
            return false;
        image.replace(ad, size, data);
        putLe(image, fe + 172, std::uint32_t(size), 4);
        putLe(image, fe + 34, (le(image, fe + 34, 2) & ~7u) | 3, 2); // data in the ICB itself
        std::fill(image.begin() + long(dataOffset), image.begin() + long(dataOffset + size), '\0');
        // The CRC leaves out the 16-byte tag: 100 bytes of data without extended attributes give
        // 176 + 100 - 16 = 260.
        std::size_t crcLength = adArea + eaLength + size - 16;
        putLe(image, fe + 10, std::uint32_t(crcLength), 2);
        // Computed after the length, the flags and the data are in place, since it covers all of
        // them.
        putLe(image, fe + 8, descriptorCrc(image, fe + 16, crcLength), 2);
        // The tag checksum comes last because it sums the CRC fields just written; byte 4 is the
        // checksum itself and is left out.
        unsigned sum = 0;
        for (std::size_t i = 0; i < 16; ++i)
            sum += i == 4 ? 0 : static_cast<unsigned char>(image[fe + i]);
        image[fe + 4] = char(sum & 0xff);
        return true;
    }
    return false;
}
