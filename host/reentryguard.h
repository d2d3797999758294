#pragma once
// A slot's static re-entrancy flag, set while the slot runs and cleared on
// every way out of it, early returns included: a slot that returned early
// must not stay dead for the rest of the run.

class cReentryGuard {
  public:
    explicit cReentryGuard(bool& flag) : flag(flag), owner(!flag) { flag = true; }
    ~cReentryGuard() {
        if (owner) flag = false;
    }
    cReentryGuard(const cReentryGuard&) = delete;
    cReentryGuard& operator=(const cReentryGuard&) = delete;

    // False when the slot was already running: the call must return at once.
    bool entered() const { return owner; }

  private:
    bool& flag;
    bool owner;
};
