// The module's one entry point: what core/publish asks of it, made here.
#include "publishmodule/keychainkeyring.h"
#include "publishmodule/publishworker.h"

namespace {

class Module : public PublishModule
{
public:
    std::unique_ptr<PublishEngine> makeEngine(PublishReports &reports, const std::atomic_bool &stop) override
    {
        return std::make_unique<PublishWorker>(reports, stop);
    }
    std::unique_ptr<Keyring> makeKeyring() override { return std::make_unique<KeychainKeyring>(); }
};

}

extern "C" __attribute__((visibility("default"))) PublishModule *zantry_publish_module_v1()
{
    static Module module;
    return &module;
}
