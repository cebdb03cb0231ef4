#include "store/model/search_data.h"
