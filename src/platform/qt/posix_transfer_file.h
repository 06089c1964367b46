// The local files of DCC transfers on POSIX. Received files are always made
// new, for the user alone, and no symbolic link is ever followed to make
// one: the name comes from a peer.
#pragma once

#include "platform/transfer_file.h"

class PosixTransferFiles : public TransferFiles {
  public:
    std::unique_ptr<TransferFile> OpenForReading(const std::string& path, uint64_t& size,
                                                 TransferFileError& error) override;
    std::unique_ptr<TransferFile> CreateForReceiving(const std::string& path, Create mode,
                                                     TransferFileError& error) override;
    bool Exists(const std::string& path) override;
    size_t NativeNameLength(std::string_view name) override;
};
