// The one instance of AppState.
#include "app/app_state.h"

AppState app;
