/*
 * Seals short secrets with libsodium's secretbox under a key kept in a local file, and opens them
 * again. A sealed value is "SBX1:" followed by the base64 of the nonce, tag and ciphertext.
 * open_secret hands back any unmarked value unchanged. The key file is made on the first seal with
 * mode 0600. Reading it is refused if others may read it or if it is not exactly one key long.
 */
#include "core/secret_box.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>


namespace vexra::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = "SBX1:";
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

Error io_error(const std::string& what, const fs::path& file) {
  return Error(Errc::io, what + " '" + file.string() + "': " + std::strerror(errno));
}

struct Key {
  unsigned char bytes[crypto_secretbox_KEYBYTES];
  // Wipes the key bytes when the holder leaves scope, on error paths too.
  ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

Status read_key(const fs::path& file, Key& key) {
  // O_NOFOLLOW refuses a symbolic link as the key file.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return io_error("cannot open the key file", file);
  struct stat st {};
  // Any group or other permission bit, as in mode 0640, refuses the key.
  if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
    ::close(fd);
    return Error(Errc::refused, "the key file '" + file.string() + "' may be read by others (it must be mode 0600)");
  }
  ssize_t n = ::read(fd, key.bytes, sizeof key.bytes);
  char extra;
  // This second read must hit end of file; a longer file is not a key.
  ssize_t more = ::read(fd, &extra, 1);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof key.bytes) || more != 0) {
    return Error(Errc::parse, "the key file '" + file.string() + "' is not a secret key");
  }
  return ok_status();
}

// Made with O_EXCL: two first uses at once cannot each write a different key.
Status make_key(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // EEXIST means the file is already there, so this answers success, and read_key then reads that
  // file.
  if (fd < 0) return errno == EEXIST ? ok_status() : Status(io_error("cannot make the key file", file));
  Key key;
  crypto_secretbox_keygen(key.bytes);
  bool written = ::write(fd, key.bytes, sizeof key.bytes) == static_cast<ssize_t>(sizeof key.bytes);
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  if (!written) {
    // A partly written key is removed so that the next seal makes a fresh one.
    fs::remove(file, ec);
    return io_error("cannot write the key file", file);
  }
  return ok_status();
}

Status start_sodium() {
  if (sodium_init() < 0) return Error(Errc::internal, "libsodium failed to start");
  return ok_status();
}

}  // namespace

fs::path secret_key_file(const DbContext& dbs) { return fs::path(dbs.local.LocalPath) / "MAILBOX.KEY"; }

bool is_sealed(std::string_view stored) { return stored.substr(0, kMarker.size()) == kMarker; }

Result<std::string> seal_secret(const fs::path& key_file, const std::string& clear) {
  VEXRA_TRY(start_sodium());
  if (!fs::exists(key_file)) VEXRA_TRY(make_key(key_file));
  Key key;
  VEXRA_TRY(read_key(key_file, key));
  // The box holds a 24-byte nonce, then the 16-byte tag and the ciphertext; a 10-byte secret makes
  // 50 bytes, which base64 turns into 68 characters.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                        clear.size(), nonce, key.bytes);
  std::string text(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64);
  // The encoded length counts a terminating NUL, which this resize drops.
  text.resize(std::strlen(text.c_str()));
  return std::string(kMarker) + text;
}

Result<std::string> open_secret(const fs::path& key_file, const std::string& stored) {
  // An unmarked value is returned as it is, without reading the key.
  if (!is_sealed(stored)) return stored;
  VEXRA_TRY(start_sodium());
  const std::string text = stored.substr(kMarker.size());
  // Decoding never yields more bytes than the text has characters, so this buffer is large enough.
  std::vector<unsigned char> box(text.size());
  size_t len = 0;
  if (sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &len, nullptr, kBase64) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return Error(Errc::parse, "a sealed secret is damaged");
  }
  Key key;
  VEXRA_TRY(read_key(key_file, key));
  const unsigned char* nonce = box.data();
  const size_t cipher_len = len - crypto_secretbox_NONCEBYTES;
  std::string clear(cipher_len - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 cipher_len, nonce, key.bytes) != 0) {
    // A wrong key or an altered text fails authentication here.
    return Error(Errc::auth, "a sealed secret does not open with the key in '" + key_file.string() + "'");
  }
  return clear;
}

}  // namespace vexra::core
