#include "PlayMidi.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kVirtualName = "vornik";

// The port whose number is `choice`, else the first whose name holds it, ignoring case.
bool FindPort(uint32_t count, const std::string& choice, uint32_t& index,
              const std::vector<std::string>& names)
{
    if (!choice.empty() && choice.find_first_not_of("0123456789") == std::string::npos) {
        index = static_cast<uint32_t>(std::strtoul(choice.c_str(), nullptr, 10));
        return choice.size() < 10 && index < count;
    }
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string wanted = lower(choice);
    for (uint32_t k = 0; k < count && k < names.size(); ++k)
        if (lower(names[k]).find(wanted) != std::string::npos) {
            index = k;
            return true;
        }
    return false;
}

template <class Port>
std::vector<std::string> Names(Port* port)
{
    std::vector<std::string> names;
    if (!port)
        return names;
    uint32_t count = port->PortCount();
    for (uint32_t k = 0; k < count; ++k)
        names.push_back(port->PortName(k));
    return names;
}

std::string Describe(uint32_t m)
{
    uint8_t status = m & 0xFF, data1 = (m >> 8) & 0xFF, data2 = (m >> 16) & 0xFF;
    int channel = (status & 0x0F) + 1;
    char text[64];
    switch (status & 0xF0) {
    case 0x80: std::snprintf(text, sizeof text, "ch%d note-off %u", channel, data1); break;
    case 0x90:
        std::snprintf(text, sizeof text, data2 ? "ch%d note-on %u vel %u" : "ch%d note-off %u",
                      channel, data1, data2);
        break;
    case 0xA0:
        std::snprintf(text, sizeof text, "ch%d key %u pressure %u", channel, data1, data2);
        break;
    case 0xB0: std::snprintf(text, sizeof text, "ch%d cc%u=%u", channel, data1, data2); break;
    case 0xC0: std::snprintf(text, sizeof text, "ch%d program %u", channel, data1); break;
    case 0xD0: std::snprintf(text, sizeof text, "ch%d pressure %u", channel, data1); break;
    default: std::snprintf(text, sizeof text, "ch%d bend %u", channel, data1 + 128u * data2); break;
    }
    return text;
}

}  // namespace

// What a device operator of the patch opens: whatever its number, the player's port.
class CPlayMidi::CRoutedIn : public CMidiInPort {
public:
    explicit CRoutedIn(CPlayMidi& owner) : owner(owner) {}
    ~CRoutedIn() override { Close(); }
    uint32_t PortCount() override { return UINT32_MAX; }
    bool Open(uint32_t, Receiver receiver, void* context) override
    {
        if (!owner.OpenIn())
            return false;
        Close();
        owner.Listen(receiver, context);
        this->context = context;
        return true;
    }
    void Close() override
    {
        if (context)
            owner.Unlisten(context);
        context = nullptr;
    }

private:
    CPlayMidi& owner;
    void* context = nullptr;
};

class CPlayMidi::CRoutedOut : public CMidiOutPort {
public:
    explicit CRoutedOut(CPlayMidi& owner) : owner(owner) {}
    uint32_t PortCount() override { return UINT32_MAX; }
    bool Open(uint32_t) override { return owner.OpenOut(); }
    void Send(const uint8_t* bytes, size_t count) override { owner.Send(bytes, count); }
    void Close() override {}

private:
    CPlayMidi& owner;
};

CPlayMidi::CPlayMidi(CMidiPortFactory& under) : under(under)
{
    SetMidiPorts(this);
}

CPlayMidi::~CPlayMidi()
{
    SetMidiPorts(&under);
    if (in)
        in->Close();
    if (out)
        out->Close();
}

bool CPlayMidi::ChooseIn(const std::string& choice, std::string& error)
{
    inChoice = choice;
    if (choice.empty())
        return true;
    if (!OpenIn()) {
        error = "no MIDI input port matches '" + choice + "'" +
                (serviceFound ? " (see 'vornik-patch midi-ports')"
                              : ": this machine has no MIDI ports");
        return false;
    }
    return true;
}

bool CPlayMidi::ChooseOut(const std::string& choice, std::string& error)
{
    outChoice = choice;
    if (choice.empty())
        return true;
    if (!OpenOut()) {
        error = "no MIDI output port matches '" + choice + "'" +
                (serviceFound ? " (see 'vornik-patch midi-ports')"
                              : ": this machine has no MIDI ports");
        return false;
    }
    return true;
}

bool CPlayMidi::OpenIn()
{
    if (in)
        return true;
    if (inTried)
        return false;
    inTried = true;
    // One client of the service both lists the ports and opens one, so that the virtual port's
    // client is the only one of that name.
    std::unique_ptr<CMidiInPort> port = under.NewIn();
    serviceFound = port != nullptr;
    if (!port) {
        if (inChoice.empty())
            said.push_back("MIDI input: none (this machine has no MIDI service)");
        return false;
    }
    if (inChoice.empty()) {
        if (!port->OpenVirtual(kVirtualName, &Receive, this)) {
            said.push_back("MIDI input: no virtual port could be made");
            return false;
        }
        said.push_back(std::string("MIDI input: virtual port '") + kVirtualName +
                       "' (connect a keyboard to it)");
    } else {
        uint32_t index = 0;
        std::vector<std::string> names = Names(port.get());
        if (!FindPort(port->PortCount(), inChoice, index, names) ||
            !port->Open(index, &Receive, this))
            return false;
        inName = index < names.size() ? names[index] : "";
        said.push_back("MIDI input: " + inName);
    }
    in = std::move(port);
    return true;
}

bool CPlayMidi::OpenOut()
{
    if (out)
        return true;
    if (outTried)
        return false;
    outTried = true;
    std::unique_ptr<CMidiOutPort> port = under.NewOut();
    serviceFound = port != nullptr;
    if (!port) {
        if (outChoice.empty())
            said.push_back("MIDI output: none (this machine has no MIDI service)");
        return false;
    }
    if (outChoice.empty()) {
        if (!port->OpenVirtual(kVirtualName)) {
            said.push_back("MIDI output: no virtual port could be made");
            return false;
        }
        said.push_back(std::string("MIDI output: virtual port '") + kVirtualName + "'");
    } else {
        uint32_t index = 0;
        std::vector<std::string> names = Names(port.get());
        if (!FindPort(port->PortCount(), outChoice, index, names) || !port->Open(index))
            return false;
        outName = index < names.size() ? names[index] : "";
        said.push_back("MIDI output: " + outName);
    }
    out = std::move(port);
    return true;
}

namespace {

// A port is gone when no port of the service has its name any more; it is back when one has
// it again, or when another matches the player's choice (a keyboard plugged in again comes back
// under a new client number).
template <class Port, class Reopen>
void CheckPort(const char* what, Port* list, const std::string& choice, std::string& name,
               bool& gone, Reopen reopen, std::vector<std::string>& lines)
{
    std::vector<std::string> names = Names(list);
    auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end() && !gone)
        return;
    if (!gone) {
        gone = true;
        lines.push_back(std::string(what) + " '" + name + "' went away; play goes on");
        return;
    }
    uint32_t index = static_cast<uint32_t>(found - names.begin());
    if (found == names.end() &&
        !FindPort(static_cast<uint32_t>(names.size()), choice, index, names))
        return;
    if (!reopen(index))
        return;
    name = names[index];
    gone = false;
    lines.push_back(std::string(what) + ": " + name + " again");
}

}  // namespace

std::vector<std::string> CPlayMidi::Check()
{
    std::vector<std::string> lines;
    if (in && !inChoice.empty())
        CheckPort(
            "MIDI input", in.get(), inChoice, inName, inGone,
            [&](uint32_t index) {
                in->Close();
                return in->Open(index, &Receive, this);
            },
            lines);
    if (out && !outChoice.empty())
        CheckPort(
            "MIDI output", out.get(), outChoice, outName, outGone,
            [&](uint32_t index) {
                out->Close();
                return out->Open(index);
            },
            lines);
    return lines;
}

std::string CPlayMidi::LastMessage() const
{
    uint32_t m = lastMessage.load(std::memory_order_relaxed);
    return m ? Describe(m) : "";
}

std::unique_ptr<CMidiInPort> CPlayMidi::NewIn()
{
    return std::make_unique<CRoutedIn>(*this);
}

std::unique_ptr<CMidiOutPort> CPlayMidi::NewOut()
{
    return std::make_unique<CRoutedOut>(*this);
}

std::vector<std::string> CPlayMidi::ListPorts(CMidiPortFactory& under)
{
    std::vector<std::string> lines;
    std::unique_ptr<CMidiInPort> in = under.NewIn();
    std::vector<std::string> names = Names(in.get());
    for (size_t k = 0; k < names.size(); ++k)
        lines.push_back("in " + std::to_string(k) + ": " + names[k]);
    std::unique_ptr<CMidiOutPort> out = under.NewOut();
    names = Names(out.get());
    for (size_t k = 0; k < names.size(); ++k)
        lines.push_back("out " + std::to_string(k) + ": " + names[k]);
    return lines;
}

void CPlayMidi::Receive(void* self, uint8_t status, uint8_t data1, uint8_t data2)
{
    auto* midi = static_cast<CPlayMidi*>(self);
    midi->lastMessage.store(status + 256u * data1 + 65536u * data2, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(midi->listenersMutex);
    for (const CListener& listener : midi->listeners)
        listener.receiver(listener.context, status, data1, data2);
}

void CPlayMidi::Listen(CMidiInPort::Receiver receiver, void* context)
{
    std::lock_guard<std::mutex> lock(listenersMutex);
    listeners.push_back({receiver, context});
}

void CPlayMidi::Unlisten(void* context)
{
    std::lock_guard<std::mutex> lock(listenersMutex);
    std::erase_if(listeners, [&](const CListener& l) { return l.context == context; });
}

void CPlayMidi::Send(const uint8_t* bytes, size_t count)
{
    if (out && !outGone)
        out->Send(bytes, count);
}
