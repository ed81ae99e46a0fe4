#pragma once
// "Run Script": checks every chosen line script on the interface thread, then runs them one
// after another as a worker job behind the jobs' progress dialog.

#include <functional>
#include <string>
#include <vector>

class WorkerHandBack;

namespace scriptv1 {

// The pieces of a file list: split at "|", empty pieces skipped.
std::vector<std::string> SplitFileList(const std::string& list);

// The command. handBack gives where the job hands back when it ends (the application, which
// then calls FinishWorkerJob on the interface thread).
void OnRunScript(const std::function<WorkerHandBack*()>& handBack);

}  // namespace scriptv1
