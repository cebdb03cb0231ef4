#include "store/model/content.h"
