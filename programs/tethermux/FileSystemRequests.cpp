// File-system entry and folder requests: information, create, move or copy, delete,
// read-only attribute and folder listing. Paths are used as the host sends them.
#include "programs/tethermux/Connection.h"
#include "programs/tethermux/File.h"

namespace tethermux {

void AmbervaultConnection::handleFileSystemEntryInfoRequest(const FileSystemEntryInfoRequest& request)
{
    File f(request.path);
    if (f.isDirectory() != request.isFolder && f.exists()) {
        SendFailureResponse(request, "Entry type does not match request type");
        return;
    }
    sendReply(request, FileSystemEntryInfoResponse(request.requestId, request.isFolder, request.path), "", false);
}

void AmbervaultConnection::handleFileSystemEntryCreateRequest(const FileSystemEntryCreateRequest& request)
{
    File f(request.path);
    if (f.exists() && request.overwrite) {
        if (!f.isDirectory()) {
            if (!f.deleteFile()) {
                SendFailureResponse(request, "The file already exists and cannot be overwritten.");
                return;
            }
        } else if (!f.deleteRecursively()) {
            SendFailureResponse(request, "The folder already exists and cannot be overwritten.");
            return;
        }
    }
    bool created = request.isFolder ? f.createDirectory() : f.create();
    if (!created) {
        SendFailureResponse(request, "The folder could not be created. Please check your permissions.");
        return;
    }
    SendSuccessResponse(request);
}

void AmbervaultConnection::handleFileSystemEntryMoveRequest(const FileSystemEntryMoveRequest& request)
{
    File src(request.path);
    File dst(request.destination);
    if (!src.exists()) {
        SendFailureResponse(request, "The file or folder does not exist.");
        return;
    }
    bool ok;
    if (!src.isDirectory()) {
        if (request.isFolder) {
            SendFailureResponse(request, "The path is not a folder.");
            return;
        }
        if (request.overwrite)
            dst.deleteFile();
        ok = request.copy ? src.copyFileTo(dst) : src.moveFileTo(dst);
    } else {
        if (!request.isFolder) {
            SendFailureResponse(request, "The path is not a file.");
            return;
        }
        if (request.overwrite)
            dst.deleteRecursively();
        ok = request.copy ? src.copyDirectoryTo(dst) : src.moveFileTo(dst);
    }
    if (!ok) {
        SendFailureResponse(request, src.isDirectory() ? "The folder could not be copied." : "The file could not be copied.");
        return;
    }
    SendSuccessResponse(request);
}

void AmbervaultConnection::handleFileSystemEntryDeleteRequest(const FileSystemEntryDeleteRequest& request)
{
    File f(request.path);
    if (!f.exists()) {
        SendFailureResponse(request, request.isFolder ? "The folder does not exist." : "The file does not exist.");
        return;
    }
    bool ok = (f.isDirectory() && request.recursive) ? f.deleteRecursively() : f.deleteFile();
    if (!ok) {
        SendFailureResponse(request,
                            request.isFolder ? "The folder could not be deleted." : "The file could not be deleted.");
        return;
    }
    SendSuccessResponse(request);
}

void AmbervaultConnection::handleFileSystemEntrySetInfoRequest(const FileSystemEntrySetInfoRequest& request)
{
    File f(request.path);
    if (!request.isFolder && f.isDirectory()) {
        SendFailureResponse(request, "The file does not exist.");
        return;
    }
    if (request.isFolder && !f.isDirectory()) {
        SendFailureResponse(request, "The folder does not exist.");
        return;
    }
    if (!f.setReadOnly(request.readOnly, request.recursive)) {
        SendFailureResponse(request, "The file's read-only attribute could not be set.");
        return;
    }
    SendSuccessResponse(request);
}

void AmbervaultConnection::handleFolderContentsRequest(const FolderContentsRequest& request)
{
    File f(request.path);
    if (!f.exists() || !f.isDirectory()) {
        SendFailureResponse(request, "The folder does not exist.");
        return;
    }
    // A listing that does not fit in one frame is refused rather than sent cut short.
    sendReply(request, FolderContentsResponse(request.requestId, request.path),
              "unrecognized error getting folder contents.", true);
}

}
