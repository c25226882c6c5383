#include "sim/dspbus/DspBus.h"

#include "platform/pins/Pio.h"

namespace pio = platform::pio;

namespace sim {

namespace {
constexpr std::uint32_t kResetPin = 1u << 19;
}

DspBus::DspBus()
{
    for (int i = 0; i < kDSPs; ++i) {
        _dsp[i] = std::make_unique<simdsp::SimDsp>();
        _dsp[i]->Framework().AddModule("", kDesignContainer, "CContainer");
        _spi[i] = std::make_unique<SpiDsp>(i);
        SpiDsp* spiSide = _spi[i].get();
        simdsp::SimDsp* framework = _dsp[i].get();
        framework->SetReplySink([spiSide](const char* data, std::size_t length) {
            spiSide->reply(reinterpret_cast<const std::uint8_t*>(data), length);
        });
        spiSide->setFrameHandler([framework](const std::uint8_t* frame, std::size_t length) {
            framework->Receive(reinterpret_cast<const char*>(frame), length);
        });
        spiSide->setReset((pio::levels(pio::A) & kResetPin) == 0);
        platform::spi::connect(platform::spi::kBus1, spiSide->device(), spiSide);
    }
    _observer = pio::addObserver([this](int controller, std::uint32_t changed, std::uint32_t levels) {
        if (controller != pio::A || !(changed & kResetPin))
            return;
        for (auto& spiSide : _spi)
            spiSide->setReset((levels & kResetPin) == 0);
    });
}

DspBus::~DspBus()
{
    pio::removeObserver(_observer);
    for (int i = 0; i < kDSPs; ++i)
        platform::spi::disconnect(platform::spi::kBus1, _spi[i]->device());
    for (int i = 0; i < kDSPs; ++i) {
        _spi[i]->setFrameHandler(nullptr);
        _dsp[i]->Stop();
        _spi[i]->stop();
    }
}

}
