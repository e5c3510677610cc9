// The whole contract between the plug-in and its host.
#pragma once

#include "ActionSuites.h"
#include "BasicSuite.h"
#include "DialogSuites.h"
#include "FourCC.h"
#include "Handles.h"
#include "Message.h"
#include "Platform.h"
#include "Results.h"
#include "StringSuite.h"
