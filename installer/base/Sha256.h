#ifndef QUILLON_INSTALLER_BASE_SHA256_H
#define QUILLON_INSTALLER_BASE_SHA256_H

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

/// Streaming SHA-256 (OpenSSL's libcrypto), for the checksum a download
/// page publishes.
class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t length);
    /// The digest as 64 lowercase hex digits; the stream ends here.
    std::string hex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context;
};

#endif
