// Placeholder until the Schannel engine lands.
#include "platform/tls_engine.h"

std::unique_ptr<TlsEngine> TlsEngine::Make(const TlsSettings&, const std::string&, TlsFailure& failure) {
    failure.problem = TlsProblem::Failed;
    failure.detail = "TLS is not available";
    return nullptr;
}
