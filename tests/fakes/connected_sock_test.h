// A test on a connected server socket over the fakes, whose queued lines
// drain as the clock advances.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_platform.h"
#include "net/server_sock.h"

class ConnectedSockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = std::make_unique<ScriptedSocket>();
        socket = s.get();
        socket->poster = &clock;
        sock = std::make_unique<CServerSock>(clock, clock, resolver, std::move(s));
        ASSERT_TRUE(sock->DoConnect("127.0.0.1", 6667));
        socket->FireConnect(0);
        ASSERT_TRUE(sock->IsConnected());
    }
    void Send(const std::string& line) {
        sock->AddWord(line);
        sock->SendLine();
    }
    // Everything sent so far, once the pacing let it all out.
    std::string Drain() {
        clock.Advance(60000);
        return socket->sent;
    }

    ManualClock clock;
    FakeResolver resolver;
    ScriptedSocket* socket = nullptr;
    std::unique_ptr<CServerSock> sock;
};
