// The settings file loader, fed whole files. The first byte chooses how the rest is used:
// even, the rest is the file as it lies on disk (almost all of them fail the check, as they
// must); odd, the rest is sealed with the loader's key first, so that the bytes inside the
// envelope reach the entry reader too. A map that loads must save and load back unchanged.
#include <openssl/evp.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "runtime/host/secure_map_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path& work_dir() {
    static const fs::path dir = [] {
        std::error_code ec;
        fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "gorlax-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) gx::fuzz::broken("no temporary folder");
        fs::path made = pattern;
        std::atexit([] {
            std::error_code e;
            fs::remove_all(work_dir(), e);
        });
        return made;
    }();
    return dir;
}

// The envelope the loader expects: "GXSM", version 1, a nonce, AES-256-GCM of the body with the
// header as associated data, the tag.
std::vector<std::uint8_t> seal(const gx::FileKey& key, std::string_view body) {
    std::vector<std::uint8_t> out(5 + 12 + body.size() + 16, 0);
    std::memcpy(out.data(), "GXSM\x01", 5);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    std::uint8_t* nonce = out.data() + 5;
    std::uint8_t* sealed = nonce + 12;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce);
    EVP_EncryptUpdate(ctx, nullptr, &len, out.data(), 5);
    if (!body.empty())
        EVP_EncryptUpdate(ctx, sealed, &len, reinterpret_cast<const std::uint8_t*>(body.data()),
                          static_cast<int>(body.size()));
    EVP_EncryptFinal_ex(ctx, sealed + body.size(), &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, sealed + body.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const gx::FileKey key = *gx::file_key_from_hex(std::string(64, 'f'));
    gx::DirectorySecureMapFiles files(work_dir(), key);
    const std::string_view rest = gx::fuzz::as_text(data + 1, size - 1);
    {
        std::ofstream out(work_dir() / "settings", std::ios::binary | std::ios::trunc);
        if (data[0] & 1) {
            const auto sealed = seal(key, rest);
            out.write(reinterpret_cast<const char*>(sealed.data()),
                      static_cast<std::streamsize>(sealed.size()));
        } else {
            out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
        }
    }
    const std::optional<gx::StringMap> map = files.load("settings");
    if (map) {
        GX_FUZZ_CHECK(files.save("again", *map));
        const std::optional<gx::StringMap> again = files.load("again");
        GX_FUZZ_CHECK(again && *again == *map);
    }
    return 0;
}
