// MODE changes collected into lines of at most three, the most a server
// takes in one command with parameters.
#pragma once

#include <string>
#include <string_view>

class CServerSock;

class ModeBatch {
  public:
    static constexpr int kChangesPerLine = 3;

    // priority puts the lines on the socket's priority queue: for operator
    // actions (granting op), so that they overtake chatter already queued.
    ModeBatch(CServerSock& sock, std::string target, bool priority = false);
    ModeBatch(const ModeBatch&) = delete;
    ModeBatch& operator=(const ModeBatch&) = delete;

    // One change: plus for "+", the mode letter, and its parameter (empty
    // for none). The third change of a line sends it.
    void AddMode(bool plus, char letter, std::string_view parameter = {});
    // Sends what has been collected, if anything. Callers end every batch
    // with it; nothing is sent on destruction.
    void FlushModes();

    int count() const { return count_; }

  private:
    CServerSock& sock_;
    std::string target_;
    bool priority_;
    int count_ = 0;
    bool plus_ = true;
    std::string letters_;
    std::string parameters_;
};
