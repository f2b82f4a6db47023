// The MIDI ports of `vornik-patch play`: one input and one output of the player's choosing (a
// port by number or by part of its name, or a virtual port "vornik" that other programs connect
// to), through which every MIDI device operator of the patch receives and sends, whatever port
// number its settings name. Patches come and go with each reload; the ports stay open.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CMidiPort.h"

class CPlayMidi : public CMidiPortFactory {
public:
    // The ports of `under` (the system's, or a test's) are the ones chosen from; the device
    // operators open the player's ports while this object lasts, and the patch must be gone
    // before it goes.
    explicit CPlayMidi(CMidiPortFactory& under);
    ~CPlayMidi() override;

    // Chooses the input (or output) port; an empty choice makes a virtual port once the patch
    // asks for one. False with a reason when no port matches.
    bool ChooseIn(const std::string& choice, std::string& error);
    bool ChooseOut(const std::string& choice, std::string& error);

    // Called now and then on the playing thread: says once when a chosen port went away, and
    // takes it again when it is back. Returns the lines to show.
    std::vector<std::string> Check();

    // The last message received, as a person reads it ("" before the first).
    std::string LastMessage() const;

    std::unique_ptr<CMidiInPort> NewIn() override;
    std::unique_ptr<CMidiOutPort> NewOut() override;

    // One line per port of the service, inputs then outputs, as `midi-ports` prints them.
    static std::vector<std::string> ListPorts(CMidiPortFactory& under);

    // The lines said while the ports opened, for the player (the virtual port's name).
    std::vector<std::string> said;

private:
    class CRoutedIn;
    class CRoutedOut;
    struct CListener {
        CMidiInPort::Receiver receiver;
        void* context;
    };

    static void Receive(void* self, uint8_t status, uint8_t data1, uint8_t data2);
    bool OpenIn();
    bool OpenOut();
    void Listen(CMidiInPort::Receiver receiver, void* context);
    void Unlisten(void* context);
    void Send(const uint8_t* bytes, size_t count);

    CMidiPortFactory& under;
    std::string inChoice, outChoice;
    std::unique_ptr<CMidiInPort> in;
    std::unique_ptr<CMidiOutPort> out;
    std::string inName, outName;  // the port's name as listed, "" for the virtual port
    bool inTried = false, outTried = false;
    bool serviceFound = true;
    bool inGone = false, outGone = false;

    std::mutex listenersMutex;  // the port's thread calls the listeners
    std::vector<CListener> listeners;
    std::atomic<uint32_t> lastMessage{0};  // packed as the devices pack it; 0 before the first
};
