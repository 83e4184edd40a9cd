/*
 * Wraps one OpenSSL digest context, set up by the constructor, fed by update() in stream order and
 * finished by hex(), with OpenSSL failures thrown as std::bad_alloc.
 */
#include "installer/base/Sha256.h"

#include <new>
#include <openssl/evp.h>

void Sha256::Free::operator()(evp_md_ctx_st* c) const { EVP_MD_CTX_free(c); }

Sha256::Sha256() : context(EVP_MD_CTX_new())
{
    // The member already owns the context, so throwing here still frees it.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

void Sha256::update(const void* data, std::size_t length)
{
    if (length && EVP_DigestUpdate(context.get(), data, length) != 1)
        throw std::bad_alloc();
}

std::string Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::bad_alloc();
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0x4f gives "4", then "f".
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}
