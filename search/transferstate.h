// The state of the two transfers (0 = search, 1 = advertisement), owned by the window and shared
// by reference with every part that must know whether the gadget is busy.
#pragma once

#include <QtGlobal>
#include <array>

struct TransferState {
    std::array<bool, 2> gSockBusy {}; // a request is being started and not yet sent
    std::array<bool, 2> gSockConnected {}; // the socket is connected
    std::array<qint32, 2> gSockFile {}; // number of the open target file, 0 = none
    bool gStopRequested = true; // no transfer may proceed

    bool isBusy() const { return isBusy(0) || isBusy(1); }
    bool isBusy(int transfer) const { return gSockBusy[transfer] || gSockConnected[transfer]; }
};
