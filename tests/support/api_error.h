// Catching the one error of data operations in a test.
#pragma once

#include <gtest/gtest.h>

#include "data/api_exception.h"

namespace kasro::test {

// Runs fn and answers the ApiException it threw; a run that throws none fails the test.
template <class F>
ApiException apiErrorOf(F&& fn) {
    try {
        fn();
    } catch (const ApiException& e) {
        return e;
    }
    ADD_FAILURE() << "no ApiException";
    return {QString(), QString(), 0};
}

}  // namespace kasro::test
