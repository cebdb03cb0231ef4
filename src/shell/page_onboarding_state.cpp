#include "shell/page_onboarding_state.h"

#include "shell/helper/app_flags.h"

PageOnboardingState::PageOnboardingState(QObject *parent) : QObject(parent) {}

void PageOnboardingState::shown() { AppFlags::shared().setInitDone(); }
