// A TLS front for a manager port on 127.0.0.1, for tests and benchmarks: it takes TLS
// connections with a certificate it is given and passes what they carry to a plain manager port
// (the manager listener, say), and back. It can also play the servers a TLS client must refuse:
// one that stalls in the handshake, one that answers in plain text, one that speaks nothing newer
// than TLS 1.1. It makes the certificates for these tests too.
//
//   telquorin-tls-front --port N --cert FILE --key FILE [--to PORT] [--record DIR]
//                       [--stall | --plain | --tls1.1] [--tls1.2] [--greeting-with-handshake]
//   telquorin-tls-front --make-cert DIR [--name NAME] [--expired]
//
// --make-cert writes DIR/cert.pem and DIR/key.pem, a self-signed certificate for NAME (default
// 127.0.0.1; an IP address or a host name), and prints "Fingerprint AB:CD:..." (SHA-256).
// --tls1.2 offers nothing newer than TLS 1.2. --greeting-with-handshake takes the greeting from
// the manager behind before the handshake and sends it in the same write as the server's last
// handshake record, as a PBX does when both fit one packet: with TLS 1.2 behind the server's
// Finished, with TLS 1.3 as data the server sends before the client's Finished (and no session
// tickets after it).
// Each connection prints "[n] TLS <version>" once its handshake is over, "[n] handshake failed"
// when it is not, and "[n] closed after N bytes" (what the client sent inside TLS) at its end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Options {
    int port = 0;
    int to = 0;
    std::string cert, key;
    bool stall = false, plain = false, tls11 = false, tls12 = false;
    bool greeting_with_handshake = false;
};

Options options;
std::mutex print_mutex;

void print(const std::string& line) {
    std::lock_guard<std::mutex> lock(print_mutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int connect_backend(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Until the client goes: what it sends is read and dropped.
long drain(int fd) {
    char buffer[4096];
    long total = 0;
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) total += n;
    return total;
}

// Moves what OpenSSL wrote to the client in one send.
bool flush_to_client(BIO* out, int fd) {
    std::string bytes;
    char buffer[16384];
    int n;
    while ((n = BIO_read(out, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    return write_all(fd, bytes.data(), bytes.size());
}

// The handshake on memory buffers, so that the greeting of the manager behind (read before the
// handshake) leaves in the same write as the server's last handshake flight; the connection
// then goes on over the socket.
bool accept_with_greeting(SSL* ssl, int fd, int backend) {
    std::string greeting;
    char buffer[16384];
    while (backend >= 0 && greeting.find("\r\n") == std::string::npos) {
        const ssize_t got = ::recv(backend, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        greeting.append(buffer, static_cast<std::size_t>(got));
    }
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(ssl, in, out);
    SSL_set_accept_state(ssl);
    for (;;) {
        // With TLS 1.3 the server may write before the client's Finished has come: reading
        // early data ends once the server's own flight is written.
        std::size_t early = 0;
        const int r = options.tls12 ? SSL_accept(ssl) : SSL_read_early_data(ssl, buffer, sizeof buffer, &early);
        if (options.tls12 ? r == 1 : r == SSL_READ_EARLY_DATA_FINISH) break;
        if (!options.tls12 && r == SSL_READ_EARLY_DATA_SUCCESS) continue;
        if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) return false;
        if (!flush_to_client(out, fd)) return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        BIO_write(in, buffer, static_cast<int>(got));
    }
    std::size_t written = 0;
    if (!greeting.empty() && (options.tls12 ? SSL_write(ssl, greeting.data(), static_cast<int>(greeting.size())) <= 0
                                            : SSL_write_early_data(ssl, greeting.data(), greeting.size(), &written) != 1))
        return false;
    if (!flush_to_client(out, fd)) return false;
    SSL_set_fd(ssl, fd);
    return true;
}

void serve(SSL_CTX* ctx, int fd, int n) {
    const std::string tag = "[" + std::to_string(n) + "] ";
    if (options.stall) {
        // Takes the connection and says nothing: the client's handshake waits for an answer.
        drain(fd);
        print(tag + "closed after 0 bytes");
        ::close(fd);
        return;
    }
    if (options.plain) {
        const char greeting[] = "Asterisk Call Manager/11.0.0\r\n";
        write_all(fd, greeting, sizeof greeting - 1);
        drain(fd);
        print(tag + "closed after 0 bytes");
        ::close(fd);
        return;
    }
    SSL* ssl = SSL_new(ctx);
    int backend = -1;
    bool accepted;
    if (options.greeting_with_handshake) {
        backend = options.to ? connect_backend(options.to) : -1;
        accepted = accept_with_greeting(ssl, fd, backend);
    } else {
        SSL_set_fd(ssl, fd);
        accepted = SSL_accept(ssl) == 1;
    }
    if (!accepted) {
        char text[256] = "";
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        print(tag + "handshake failed: " + text);
        print(tag + "closed after 0 bytes");
        SSL_free(ssl);
        if (backend >= 0) ::close(backend);
        ::close(fd);
        return;
    }
    print(tag + "TLS " + SSL_get_version(ssl));
    long from_client = 0;
    if (!options.greeting_with_handshake && options.to) backend = connect_backend(options.to);
    char buffer[16384];
    for (;;) {
        if (SSL_pending(ssl) == 0) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {backend, POLLIN, 0}};
            if (::poll(fds, backend >= 0 ? 2 : 1, -1) < 0) break;
            if (backend >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = ::recv(backend, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                if (SSL_write(ssl, buffer, static_cast<int>(got)) <= 0) break;
            }
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) break;
        from_client += got;
        if (backend >= 0 && !write_all(backend, buffer, static_cast<std::size_t>(got))) break;
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    if (backend >= 0) ::close(backend);
    ::close(fd);
    print(tag + "closed after " + std::to_string(from_client) + " bytes");
}

std::string fingerprint_of(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(cert, EVP_sha256(), digest, &length);
    std::string text;
    char pair[4];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
        text += pair;
    }
    return text;
}

int make_certificate(const std::string& dir, const std::string& name, bool expired) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) return 1;
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::time(nullptr)) & 0x7fffffff);
    const long day = 24 * 3600;
    X509_gmtime_adj(X509_getm_notBefore(cert), expired ? -3 * day : -day);
    X509_gmtime_adj(X509_getm_notAfter(cert), expired ? -day : 30 * day);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(cert, subject);
    unsigned char address[16];
    const bool ip = inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1;
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    const std::string san = (ip ? "IP:" : "DNS:") + name;
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, san.c_str())) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(cert, key, EVP_sha256()) == 0) return 1;
    FILE* c = std::fopen((dir + "/cert.pem").c_str(), "wb");
    FILE* k = std::fopen((dir + "/key.pem").c_str(), "wb");
    if (!c || !k) return 1;
    PEM_write_X509(c, cert);
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(c);
    std::fclose(k);
    print("Fingerprint " + fingerprint_of(cert));
    X509_free(cert);
    EVP_PKEY_free(key);
    return 0;
}

void usage() {
    std::fputs("usage: telquorin-tls-front --port N --cert FILE --key FILE [--to PORT] [--record DIR]\n"
               "                           [--stall | --plain | --tls1.1] [--tls1.2] [--greeting-with-handshake]\n"
               "       telquorin-tls-front --make-cert DIR [--name NAME] [--expired]\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string make_dir, name = "127.0.0.1";
    bool expired = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--port" && has_value) options.port = std::atoi(argv[++i]);
        else if (a == "--to" && has_value) options.to = std::atoi(argv[++i]);
        else if (a == "--cert" && has_value) options.cert = argv[++i];
        else if (a == "--key" && has_value) options.key = argv[++i];
        else if (a == "--record" && has_value) ++i;  // the connections are told on standard output
        else if (a == "--make-cert" && has_value) make_dir = argv[++i];
        else if (a == "--name" && has_value) name = argv[++i];
        else if (a == "--expired") expired = true;
        else if (a == "--stall") options.stall = true;
        else if (a == "--plain") options.plain = true;
        else if (a == "--tls1.1") options.tls11 = true;
        else if (a == "--tls1.2") options.tls12 = true;
        else if (a == "--greeting-with-handshake") options.greeting_with_handshake = true;
        else {
            usage();
            return 2;
        }
    }
    if (!make_dir.empty()) return make_certificate(make_dir, name, expired);
    if (options.cert.empty() || options.key.empty()) {
        usage();
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (options.tls11) {
        // OpenSSL itself refuses TLS 1.1 at its default security level.
        SSL_CTX_set_security_level(ctx, 0);
        SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
    }
    if (options.tls12) SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    // With TLS 1.3 the session tickets would follow the client's Finished and wake a client
    // that waits on its socket: the greeting must be all there is to read.
    if (options.greeting_with_handshake) SSL_CTX_set_num_tickets(ctx, 0);
    if (SSL_CTX_use_certificate_file(ctx, options.cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, options.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        std::fprintf(stderr, "cannot read %s or %s\n", options.cert.c_str(), options.key.c_str());
        return 1;
    }

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(options.port));
    socklen_t length = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 64) != 0) {
        std::perror("listen");
        return 1;
    }
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    print("Listening on 127.0.0.1:" + std::to_string(ntohs(at.sin_port)));
    std::atomic<int> count{0};
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::thread(serve, ctx, fd, ++count).detach();
    }
}
