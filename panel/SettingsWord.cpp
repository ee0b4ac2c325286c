#include "SettingsWord.h"
