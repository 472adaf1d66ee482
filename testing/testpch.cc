// The one translation unit of hctestpch, the target whose precompiled
// GoogleTest header every test target reuses (testing/testtargets.cmake).
