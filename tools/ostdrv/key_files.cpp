#include "key_files.hpp"

#include <openssl/core_names.h>

#include "crypto.hpp"
#include "error.hpp"
#include "files.hpp"
#include "openssl_objects.hpp"

namespace ostdrv::tool {
namespace {

constexpr std::size_t file_limit = 65536;
constexpr std::size_t half = 32;

// Each form in turn, whatever the file is called.
X509 *parse_certificate(const Bytes &file) {
    X509 *const certificate = PEM_read_bio_X509(stream_of(file).get(), nullptr, nullptr, nullptr);
    return certificate ? certificate : d2i_X509_bio(stream_of(file).get(), nullptr);
}

EVP_PKEY *parse_public_key(const Bytes &file) {
    EVP_PKEY *const key = PEM_read_bio_PUBKEY(stream_of(file).get(), nullptr, nullptr, nullptr);
    return key ? key : d2i_PUBKEY_bio(stream_of(file).get(), nullptr);
}

// "PRIVATE KEY" of "-----BEGIN PRIVATE KEY-----".
std::string pem_label(const Bytes &file) {
    static constexpr std::string_view begin = "-----BEGIN ", end = "-----";
    const std::string_view text = text_of(file);
    const std::size_t start = text.find(begin);
    if (start == text.npos) return "";
    const std::string_view label = text.substr(start + begin.size());
    return std::string(label.substr(0, label.find(end)));
}

std::string describe(const Bytes &file) {
    if (file.empty()) return "is empty";
    const std::string label = pem_label(file);
    if (label == "CERTIFICATE" || label == "PUBLIC KEY") return "is a damaged \"" + label + "\"";
    if (!label.empty()) return "holds \"" + label + "\"";
    if (Key(parse_public_key(file))) return "holds a public key";
    if (Request(d2i_X509_REQ_bio(stream_of(file).get(), nullptr))) return "holds a certificate request";
    if (Key(d2i_PrivateKey_bio(stream_of(file).get(), nullptr))) return "holds a private key";
    return "is neither PEM nor DER";
}

bool coordinate(const EVP_PKEY *key, const char *name, std::uint8_t *bytes) {
    BIGNUM *number = nullptr;
    const bool found = EVP_PKEY_get_bn_param(key, name, &number) == 1;
    const Number owner(number);
    return found && BN_bn2binpad(number, bytes, half) == half;
}

// "secp384r1", "RSA".
std::string kind_of(const EVP_PKEY *key) {
    char group[64] = "";
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) == 1)
        return group;
    const char *const type = EVP_PKEY_get0_type_name(key);
    return type ? type : "unknown";
}

Bytes point_of(const EVP_PKEY *key, const std::string &path) {
    if (!key) throw Failure(path + " holds a key of an unknown kind, not a P-256 key");
    const std::string kind = kind_of(key);
    Bytes point(2 * half);
    if (kind != SN_X9_62_prime256v1 || !coordinate(key, OSSL_PKEY_PARAM_EC_PUB_X, point.data()) ||
        !coordinate(key, OSSL_PKEY_PARAM_EC_PUB_Y, point.data() + half))
        throw Failure(path + " holds a " + kind + " key, which is not a P-256 key");
    return point;
}

Bytes der_of(X509 *certificate) {
    Bytes der(static_cast<std::size_t>(i2d_X509(certificate, nullptr)));
    std::uint8_t *end = der.data();
    i2d_X509(certificate, &end);
    return der;
}

// A certificate's first element.
Bytes tbs_of(const Bytes &der) {
    const std::uint8_t *start = der.data();
    const std::uint8_t *const end = start + der.size();
    long length = 0;
    int tag = 0, tag_class = 0;
    ASN1_get_object(&start, &length, &tag, &tag_class, end - start);
    const std::uint8_t *content = start;
    ASN1_get_object(&content, &length, &tag, &tag_class, end - start);
    return Bytes(start, content + length);
}

// The 64 bytes that this program writes itself.
Bytes raw_point(const Bytes &file) {
    const Bytes point = binary_of(file, 2 * half);
    if (point.size() != 2 * half) return {};
    public_key_pem(point);  // refuses what is no point
    return point;
}

}  // namespace

CertificateFile read_certificate(const std::string &path) {
    const Bytes file = read_file(path, file_limit);
    const Certificate certificate(parse_certificate(file));
    if (!certificate) throw Failure(path + " " + describe(file) + ", not a certificate");
    const Bytes der = der_of(certificate.get());
    return {.der = der,
            .tbs = tbs_of(der),
            .public_key = point_of(X509_get0_pubkey(certificate.get()), path),
            .signature = OBJ_nid2ln(X509_get_signature_nid(certificate.get())),
            .pem_file_size = pem_label(file).empty() ? 0 : file.size()};
}

bool is_certificate(const Bytes &file) { return Certificate(parse_certificate(file)).get(); }

std::string certificate_pem(const Bytes &der) {
    const Certificate certificate(parse_certificate(der));
    return written(PEM_write_bio_X509, certificate.get());
}

Bytes read_public_key(const std::string &path) {
    const Bytes file = read_file(path, file_limit);
    const Certificate certificate(parse_certificate(file));
    if (certificate) return point_of(X509_get0_pubkey(certificate.get()), path);
    const Key key(parse_public_key(file));
    if (key) return point_of(key.get(), path);
    const Bytes point = raw_point(file);
    if (point.empty()) throw Failure(path + " " + describe(file) + ", neither a certificate nor a public key");
    return point;
}

}  // namespace ostdrv::tool
