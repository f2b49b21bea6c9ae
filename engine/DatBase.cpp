#include "engine/DatBase.h"
