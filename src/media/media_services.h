#pragma once

class AppContext;
class ResumableUpload;

// Makes the process-wide services of media: the resumable upload, over the
// context's REST client and preferences, so that one attempt per file runs
// at a time whichever chat or caller started it. Calling it again for the
// same context does nothing.
void installMediaServices(AppContext &context);

// The upload installMediaServices made. Throws std::logic_error when it has
// not run for this context.
ResumableUpload &resumableUpload(const AppContext &context);
